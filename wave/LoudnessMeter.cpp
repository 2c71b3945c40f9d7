// The loudness meter: K-weighting, 400 ms blocks every 100 ms, the gates, the peaks.
#include "Loudness.h"
#include "LoudnessInternal.h"
#include "WaveErrors.h"
#include "kernels/Kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace ampliva {

namespace detail {

namespace {

// The bin at a position counted in bins from the first, clamped to [0, Count]: a position that is
// not finite (an infinite energy, a gain of 0) converts to nothing undefined.
std::size_t ClampedBin(double Position, std::size_t Count) {
  if (!(Position > 0))
    return 0;
  if (!(Position < static_cast<double>(Count)))
    return Count;
  return static_cast<std::size_t>(Position);
}

} // namespace

TKWeighting TKWeighting::ForRate(double SampleRate) {
  // The analogue prototypes of BS.1770's two filters, designed for the sample rate by the
  // bilinear transform: at 48 kHz they give the standard's coefficients.
  TKWeighting W{};
  {
    const double F0 = 1681.974450955533, G = 3.999843853973347, Q = 0.7071752369554196;
    const double K = std::tan(std::numbers::pi * F0 / SampleRate);
    const double Vh = std::pow(10.0, G / 20.0);
    const double Vb = std::pow(Vh, 0.4996667741545416);
    const double A0 = 1.0 + K / Q + K * K;
    W.Shelf = {(Vh + Vb * K / Q + K * K) / A0, 2.0 * (K * K - Vh) / A0,
               (Vh - Vb * K / Q + K * K) / A0, 2.0 * (K * K - 1.0) / A0,
               (1.0 - K / Q + K * K) / A0};
  }
  {
    const double F0 = 38.13547087602444, Q = 0.5003270373238773;
    const double K = std::tan(std::numbers::pi * F0 / SampleRate);
    const double A0 = 1.0 + K / Q + K * K;
    W.HighPass = {1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / A0, (1.0 - K / Q + K * K) / A0};
  }
  return W;
}

void TBlockHistogram::Add(double Energy) {
  if (!(Energy > 0))
    return; // digital silence: below every gate
  const double Bin = std::floor((EnergyToLufs(Energy) - LowestLufs) / BinLu);
  if (Bin < 0)
    return;
  if (Bin >= static_cast<double>(BinCount)) {
    AboveSum_ += Energy;
    ++AboveCount_;
    return;
  }
  if (Sums_.empty()) {
    Sums_.assign(BinCount, 0.0);
    Counts_.assign(BinCount, 0);
  }
  const std::size_t Index = ClampedBin(Bin, BinCount);
  Sums_[Index] += Energy;
  ++Counts_[Index];
}

void TRangeHistogram::Add(double Energy) {
  if (!(Energy > 0))
    return;
  const double Bin = std::floor((EnergyToLufs(Energy) - LowestLufs) / BinLu);
  if (Bin < 0)
    return; // below the absolute gate
  if (Counts_.empty())
    Counts_.assign(BinCount, 0);
  Counts_[std::min(BinCount - 1, ClampedBin(Bin, BinCount))] += 1;
  Sum_ += Energy;
  ++Count_;
}

double TRangeHistogram::Range() const {
  if (Count_ == 0)
    return 0;
  const double Relative = EnergyToLufs(Sum_ / static_cast<double>(Count_)) - 20.0;
  const double FirstBin = std::ceil((Relative - LowestLufs) / BinLu - 0.5);
  const std::size_t First = ClampedBin(FirstBin, BinCount);
  uint64_t Kept = 0;
  for (std::size_t I = First; I < BinCount; ++I)
    Kept += Counts_[I];
  if (Kept == 0)
    return 0;
  // Nearest ranks of the 10th and 95th percentiles among the kept blocks, lowest first.
  const auto Low = static_cast<uint64_t>(static_cast<double>(Kept - 1) * 0.10 + 0.5);
  const auto High = static_cast<uint64_t>(static_cast<double>(Kept - 1) * 0.95 + 0.5);
  double LowLufs = 0, HighLufs = 0;
  uint64_t Seen = 0;
  for (std::size_t I = First; I < BinCount; ++I) {
    const uint64_t Next = Seen + Counts_[I];
    const double Middle = LowestLufs + (static_cast<double>(I) + 0.5) * BinLu;
    if (Low >= Seen && Low < Next)
      LowLufs = Middle;
    if (High >= Seen && High < Next) {
      HighLufs = Middle;
      break;
    }
    Seen = Next;
  }
  return HighLufs - LowLufs;
}

namespace {

struct TGated {
  double Sum = 0;
  uint64_t Count = 0;
};

} // namespace

// The blocks of the bins whose middle lies above Threshold (unscaled LUFS), with those above the
// last bin.
static TGated Above(const std::vector<double>& Sums, const std::vector<uint64_t>& Counts,
                    double Lowest, double BinLu, double Threshold, double AboveSum,
                    uint64_t AboveCount) {
  TGated G{AboveSum, AboveCount};
  const double First = std::ceil((Threshold - Lowest) / BinLu - 0.5);
  const std::size_t Start = ClampedBin(First, Sums.size());
  for (std::size_t I = Start; I < Sums.size(); ++I) {
    G.Sum += Sums[I];
    G.Count += Counts[I];
  }
  return G;
}

double TBlockHistogram::Integrated(std::span<const TBlockHistogram* const> Histograms,
                                   double Gain) {
  const double Shift = AmplitudeToDb(Gain);
  const auto Gated = [&](double Threshold) {
    TGated All;
    for (const TBlockHistogram* H : Histograms) {
      const TGated G =
          Above(H->Sums_, H->Counts_, LowestLufs, BinLu, Threshold, H->AboveSum_, H->AboveCount_);
      All.Sum += G.Sum;
      All.Count += G.Count;
    }
    return All;
  };
  // Judged on the scaled blocks: a block passes the absolute gate when its loudness after the
  // gain lies above -70 LUFS.
  const double Absolute = -70.0 - Shift;
  const TGated First = Gated(Absolute);
  if (First.Count == 0)
    return -std::numeric_limits<double>::infinity();
  const double Relative = EnergyToLufs(First.Sum / static_cast<double>(First.Count)) - 10.0;
  const TGated Second = Gated(std::max(Absolute, Relative));
  if (Second.Count == 0)
    return -std::numeric_limits<double>::infinity();
  return EnergyToLufs(Second.Sum / static_cast<double>(Second.Count)) + Shift;
}

double TBlockHistogram::Integrated(double Gain) const {
  const TBlockHistogram* const Self[] = {this};
  return Integrated(Self, Gain);
}

uint64_t TBlockHistogram::Blocks(double Gain) const {
  return Above(Sums_, Counts_, LowestLufs, BinLu, -70.0 - AmplitudeToDb(Gain), AboveSum_,
               AboveCount_)
      .Count;
}

} // namespace detail

std::vector<double> LoudnessWeights(unsigned Channels) {
  if (Channels == 5)
    return {1.0, 1.0, 1.0, 1.41, 1.41};
  if (Channels == 6)
    return {1.0, 1.0, 1.0, 0.0, 1.41, 1.41};
  return std::vector<double>(Channels, 1.0);
}

std::vector<double> LoudnessWeights(unsigned Channels, uint32_t ChannelMask) {
  if (ChannelMask == 0)
    return LoudnessWeights(Channels);
  constexpr uint32_t LowFrequency = 0x8;
  // Back left and right (0x10, 0x20), side left and right (0x200, 0x400).
  constexpr uint32_t Surround = 0x10 | 0x20 | 0x200 | 0x400;
  std::vector<double> Weights(Channels, 1.0);
  uint32_t Left = ChannelMask;
  for (unsigned C = 0; C < Channels && Left != 0; ++C) {
    const uint32_t Position = Left & (~Left + 1); // the lowest bit set
    Left &= Left - 1;
    Weights[C] = Position == LowFrequency ? 0.0 : (Position & Surround) != 0 ? 1.41 : 1.0;
  }
  return Weights;
}

void CheckLoudnessRate(unsigned SampleRate) {
  if (SampleRate < LowestLoudnessRate || SampleRate > HighestLoudnessRate)
    throw EWaveError("Sample rate " + std::to_string(SampleRate) +
                     " Hz is outside the loudness meter's range of " +
                     std::to_string(LowestLoudnessRate) + " to " +
                     std::to_string(HighestLoudnessRate) + " Hz.");
}

// 0 is -infinity without the pole of log10; NaN (a figure not measured) stays NaN.
double EnergyToLufs(double MeanSquare) {
  return MeanSquare == 0 ? -std::numeric_limits<double>::infinity()
                         : -0.691 + 10.0 * std::log10(MeanSquare);
}

double LufsToEnergy(double Lufs) {
  return std::pow(10.0, (Lufs + 0.691) / 10.0);
}

double AmplitudeToDb(double Amplitude) {
  return Amplitude == 0 ? -std::numeric_limits<double>::infinity() : 20.0 * std::log10(Amplitude);
}

double DbToAmplitude(double Db) {
  return std::pow(10.0, Db / 20.0);
}

namespace {

constexpr double NotMeasured = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t PartsPer100 = 10; // the maxima's windows end every 10 ms
constexpr std::size_t MomentaryParts = 40, ShortTermParts = 300;

} // namespace

struct TLoudnessMeter::TImpl {
  unsigned Channels;
  TMeterMode Mode;
  std::vector<double> Weights;
  detail::TKWeighting Filter;
  std::array<double, 8> Coeffs; // the kernel's filter: the shelf's five, the high pass's three
  std::vector<double> States;   // the two biquads' states, four a channel
  std::vector<double> Sums;     // squares of the current 10 ms, one a channel
  std::vector<detail::TTruePeak> Peaks;           // with TruePeak or CeilingPeak
  std::vector<detail::TTruePeak> CeilingPeaks;    // with CeilingPeak only
  uint64_t SubFrames;                             // frames of 100 ms
  std::array<uint64_t, PartsPer100> PartFrames{}; // frames of each tenth of the 100 ms
  std::size_t Part = 0;                           // the tenth being filled
  uint64_t PartDone = 0;                          // its frames so far
  double Unit = 0;                                // weighted sum of the current 100 ms so far
  std::array<double, 30> Recent{};                // weighted sums of the last 30 100 ms (3 s)
  uint64_t SubCount = 0;
  std::vector<double> PartRing; // with Maxima: weighted sums of the last 300 tenths (3 s)
  uint64_t PartCount = 0;
  double MaxMomentary = 0, MaxShortTerm = 0; // mean squares
  detail::TBlockHistogram Blocks;
  detail::TRangeHistogram Range;
  double SamplePeak = 0;

  TImpl(std::vector<double> W, unsigned Rate, TMeterMode M)
      : Channels(static_cast<unsigned>(W.size())), Mode(M), Weights(std::move(W)),
        Filter(detail::TKWeighting::ForRate(Rate)), Coeffs{Filter.Shelf.B0,    Filter.Shelf.B1,
                                                           Filter.Shelf.B2,    Filter.Shelf.A1,
                                                           Filter.Shelf.A2,    Filter.HighPass.B1,
                                                           Filter.HighPass.A1, Filter.HighPass.A2},
        States(4 * std::size_t{Channels}, 0.0), Sums(Channels, 0.0),
        SubFrames((uint64_t{Rate} + 5) / 10) {
    for (std::size_t P = 0; P < PartsPer100; ++P)
      PartFrames[P] = (P + 1) * SubFrames / PartsPer100 - P * SubFrames / PartsPer100;
    if (Has(Mode, TMeterMode::TruePeak) || Has(Mode, TMeterMode::CeilingPeak))
      for (unsigned I = 0; I < Channels; ++I)
        Peaks.emplace_back(Rate, detail::TTruePeak::TDesign::Flat);
    if (Has(Mode, TMeterMode::CeilingPeak))
      for (unsigned I = 0; I < Channels; ++I)
        CeilingPeaks.emplace_back(Rate, detail::TTruePeak::TDesign::Libebur128);
    if (Has(Mode, TMeterMode::Maxima))
      PartRing.assign(ShortTermParts, 0.0);
  }

  // Filters Frames frames that all fall into the current tenth of 100 ms.
  void FilterPart(const float* Samples, std::size_t Frames) {
    kernels::Kernels().KWeight(Samples, Frames, Channels, Coeffs.data(), States.data(),
                               Sums.data());
  }

  // The loudest windows that end with this tenth: the last 40 (400 ms) and the last 300 (3 s),
  // silence before the start.
  void Maxima(double Weighted) {
    PartRing[PartCount % ShortTermParts] = Weighted;
    ++PartCount;
    double Momentary = 0, ShortTerm = 0;
    for (std::size_t I = 0; I < ShortTermParts; ++I) {
      const double Part = PartRing[(PartCount + I) % ShortTermParts]; // oldest first
      ShortTerm += Part;
      if (I >= ShortTermParts - MomentaryParts)
        Momentary += Part;
    }
    MaxMomentary = std::max(MaxMomentary, Momentary / static_cast<double>(4 * SubFrames));
    MaxShortTerm = std::max(MaxShortTerm, ShortTerm / static_cast<double>(30 * SubFrames));
  }

  void EndOfPart() {
    double Weighted = 0;
    for (unsigned C = 0; C < Channels; ++C) {
      Weighted += Weights[C] * Sums[C];
      Sums[C] = 0;
    }
    if (!PartRing.empty())
      Maxima(Weighted);
    Unit += Weighted;
    if (++Part == PartsPer100) {
      EndOf100(Unit);
      Unit = 0;
      Part = 0;
    }
  }

  void EndOf100(double Weighted) {
    Recent[SubCount % Recent.size()] = Weighted;
    ++SubCount;
    // The last four 100 ms make a 400 ms block; every tenth 100 ms from 3 s on, the last 30 make
    // a short-term block of the loudness range.
    if (SubCount >= 4) {
      double Sum = 0;
      for (uint64_t I = SubCount - 4; I < SubCount; ++I)
        Sum += Recent[I % Recent.size()];
      Blocks.Add(Sum / static_cast<double>(4 * SubFrames));
    }
    if (Has(Mode, TMeterMode::Range) && SubCount >= 30 && SubCount % 10 == 0) {
      double Sum = 0;
      for (double Part : Recent)
        Sum += Part;
      Range.Add(Sum / static_cast<double>(30 * SubFrames));
    }
  }

  double PeakOf(const std::vector<detail::TTruePeak>& Interpolated) const {
    double Peak = SamplePeak;
    for (const auto& P : Interpolated)
      Peak = std::max(Peak, P.Peak());
    return Peak;
  }
};

static std::vector<double> Checked(std::vector<double> Weights, unsigned SampleRate) {
  CheckLoudnessRate(SampleRate);
  return Weights;
}

TLoudnessMeter::TLoudnessMeter(unsigned Channels, unsigned SampleRate, TMeterMode Mode)
    : TLoudnessMeter(LoudnessWeights(Channels), SampleRate, Mode) {}
TLoudnessMeter::TLoudnessMeter(std::vector<double> Weights, unsigned SampleRate, TMeterMode Mode)
    : Impl_(std::make_unique<TImpl>(Checked(std::move(Weights), SampleRate), SampleRate, Mode)) {}
TLoudnessMeter::~TLoudnessMeter() = default;
TLoudnessMeter::TLoudnessMeter(TLoudnessMeter&&) noexcept = default;
TLoudnessMeter& TLoudnessMeter::operator=(TLoudnessMeter&&) noexcept = default;

void TLoudnessMeter::Add(const float* Samples, std::size_t Frames) {
  TImpl& M = *Impl_;
  const std::size_t Channels = M.Channels;
  if (Channels == 0 || Frames == 0)
    return;
  // Each channel's chunks, taken out of the frames once for both interpolators.
  double Chunk[detail::TTruePeak::ChunkFrames];
  for (std::size_t First = 0; First < Frames; First += detail::TTruePeak::ChunkFrames) {
    const std::size_t N = std::min(Frames - First, detail::TTruePeak::ChunkFrames);
    for (std::size_t C = 0; C < Channels; ++C) {
      const float* X = Samples + First * Channels + C;
      float Largest = 0;
      for (std::size_t I = 0; I < N; ++I) {
        Chunk[I] = X[I * Channels];
        Largest = std::max(Largest, std::fabs(X[I * Channels]));
      }
      M.SamplePeak = std::max(M.SamplePeak, static_cast<double>(Largest));
      if (!M.Peaks.empty())
        M.Peaks[C].Add(Chunk, N, Largest);
      if (!M.CeilingPeaks.empty())
        M.CeilingPeaks[C].Add(Chunk, N, Largest);
    }
  }

  while (Frames > 0) {
    const std::size_t Take =
        static_cast<std::size_t>(std::min<uint64_t>(Frames, M.PartFrames[M.Part] - M.PartDone));
    M.FilterPart(Samples, Take);
    M.PartDone += Take;
    if (M.PartDone == M.PartFrames[M.Part]) {
      M.EndOfPart();
      M.PartDone = 0;
    }
    Samples += Take * Channels;
    Frames -= Take;
  }
}

double TLoudnessMeter::Integrated(double Gain) const {
  return Impl_->Blocks.Integrated(Gain);
}

double TLoudnessMeter::MaxMomentary() const {
  return Has(Impl_->Mode, TMeterMode::Maxima) ? EnergyToLufs(Impl_->MaxMomentary) : NotMeasured;
}

double TLoudnessMeter::MaxShortTerm() const {
  return Has(Impl_->Mode, TMeterMode::Maxima) ? EnergyToLufs(Impl_->MaxShortTerm) : NotMeasured;
}

double TLoudnessMeter::TruePeak() const {
  return Impl_->Peaks.empty() ? NotMeasured : Impl_->PeakOf(Impl_->Peaks);
}

double TLoudnessMeter::CeilingPeak() const {
  return Impl_->CeilingPeaks.empty() ? NotMeasured
                                     : std::max(TruePeak(), Impl_->PeakOf(Impl_->CeilingPeaks));
}

double TLoudnessMeter::SamplePeak() const {
  return Impl_->SamplePeak;
}

uint64_t TLoudnessMeter::Blocks() const {
  return Impl_->Blocks.Blocks(1.0);
}

TLoudness TLoudnessMeter::Result() const {
  return {Integrated(),
          Has(Impl_->Mode, TMeterMode::Range) ? Impl_->Range.Range() : 0.0,
          MaxMomentary(),
          MaxShortTerm(),
          AmplitudeToDb(TruePeak()),
          AmplitudeToDb(SamplePeak())};
}

double PooledIntegrated(std::span<const TLoudnessMeter* const> Meters, double Gain) {
  std::vector<const detail::TBlockHistogram*> Histograms;
  for (const TLoudnessMeter* M : Meters)
    Histograms.push_back(&M->Impl_->Blocks);
  return detail::TBlockHistogram::Integrated(Histograms, Gain);
}

} // namespace ampliva
