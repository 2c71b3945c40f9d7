// The loudness meter: K-weighting, 400 ms blocks every 100 ms, the gates, the peaks.
#include "Loudness.h"
#include "WaveErrors.h"
#include "kernels/Kernels.h"
#include "loudness/LoudnessInternal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <pthread.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <utility>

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
  if (Compacted_)
    throw std::logic_error("TBlockHistogram::Add after Compact");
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

void TBlockHistogram::Compact() {
  if (Compacted_)
    return;
  Compacted_ = true;
  std::vector<uint32_t> Bins;
  std::vector<double> Sums;
  std::vector<uint64_t> Counts;
  for (std::size_t I = 0; I < Counts_.size(); ++I)
    if (Counts_[I] > 0) {
      Bins.push_back(static_cast<uint32_t>(I));
      Sums.push_back(Sums_[I]);
      Counts.push_back(Counts_[I]);
    }
  Bins_ = std::move(Bins);
  Sums_ = std::move(Sums);
  Counts_ = std::move(Counts);
}

void TRangeHistogram::Add(double Energy) {
  if (Closed_)
    throw std::logic_error("TRangeHistogram::Add after Close");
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

void TRangeHistogram::Close() {
  ClosedRange_ = Range();
  Kept_ = HeldBins();
  Closed_ = true;
  Counts_ = {};
}

TRangeHistogram::TBins TRangeHistogram::HeldBins() const {
  if (Closed_)
    return Kept_;
  TBins Bins;
  for (std::size_t I = 0; I < Counts_.size(); ++I)
    if (Counts_[I] > 0)
      Bins.emplace_back(static_cast<uint32_t>(I), Counts_[I]);
  return Bins;
}

double TRangeHistogram::Range() const {
  if (Closed_)
    return ClosedRange_;
  return RangeOf(HeldBins(), Sum_, Count_);
}

double TRangeHistogram::Range(std::span<const TRangeHistogram* const> Histograms) {
  std::map<uint32_t, uint64_t> Merged;
  double Sum = 0;
  uint64_t Count = 0;
  for (const TRangeHistogram* H : Histograms) {
    for (const auto& [Bin, N] : H->HeldBins())
      Merged[Bin] += N;
    Sum += H->Sum_;
    Count += H->Count_;
  }
  return RangeOf(TBins(Merged.begin(), Merged.end()), Sum, Count);
}

double TRangeHistogram::RangeOf(const TBins& Bins, double Sum, uint64_t Count) {
  if (Count == 0)
    return 0;
  const double Relative = EnergyToLufs(Sum / static_cast<double>(Count)) - 20.0;
  const double FirstBin = std::ceil((Relative - LowestLufs) / BinLu - 0.5);
  const std::size_t First = ClampedBin(FirstBin, BinCount);
  uint64_t Kept = 0;
  for (const auto& [Bin, N] : Bins)
    if (Bin >= First)
      Kept += N;
  if (Kept == 0)
    return 0;
  // Nearest ranks of the 10th and 95th percentiles among the kept blocks, lowest first.
  const auto Low = static_cast<uint64_t>(static_cast<double>(Kept - 1) * 0.10 + 0.5);
  const auto High = static_cast<uint64_t>(static_cast<double>(Kept - 1) * 0.95 + 0.5);
  double LowLufs = 0, HighLufs = 0;
  uint64_t Seen = 0;
  for (const auto& [Bin, N] : Bins) {
    if (Bin < First)
      continue;
    const uint64_t Next = Seen + N;
    const double Middle = LowestLufs + (static_cast<double>(Bin) + 0.5) * BinLu;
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
// last bin. Bins: the bins that Sums and Counts hold where compacted, or empty for every bin.
static TGated Above(const std::vector<uint32_t>& Bins, const std::vector<double>& Sums,
                    const std::vector<uint64_t>& Counts, std::size_t BinCount, double Lowest,
                    double BinLu, double Threshold, double AboveSum, uint64_t AboveCount) {
  TGated G{AboveSum, AboveCount};
  const double First = std::ceil((Threshold - Lowest) / BinLu - 0.5);
  const std::size_t Start =
      Bins.empty() ? ClampedBin(First, Sums.size())
                   : static_cast<std::size_t>(
                         std::lower_bound(Bins.begin(), Bins.end(), ClampedBin(First, BinCount)) -
                         Bins.begin());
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
      const TGated G = Above(H->Bins_, H->Sums_, H->Counts_, BinCount, LowestLufs, BinLu, Threshold,
                             H->AboveSum_, H->AboveCount_);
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
  return Above(Bins_, Sums_, Counts_, BinCount, LowestLufs, BinLu, -70.0 - AmplitudeToDb(Gain),
               AboveSum_, AboveCount_)
      .Count;
}

void SplitChannelsExact(const float* Frames, std::size_t Count, unsigned Channels,
                        float* const* To) {
  for (std::size_t I = 0; I < Count; ++I)
    for (unsigned C = 0; C < Channels; ++C)
      To[C][I] = Frames[I * Channels + C];
}

void KWeightLanesExact(const float* X, std::size_t Stride, std::size_t Lanes, std::size_t WarmUp,
                       const uint32_t* Parts, std::size_t Count, const double* Filter,
                       double* Sums) {
  const double B0 = Filter[0], B1 = Filter[1], B2 = Filter[2], A1 = Filter[3], A2 = Filter[4];
  const double H1 = Filter[5], HA1 = Filter[6], HA2 = Filter[7];
  for (std::size_t L = 0; L < Lanes; ++L) {
    const float* In = X + L * Stride - WarmUp;
    double S1 = 0, S2 = 0, T1 = 0, T2 = 0;
    for (std::size_t P = 0; P <= Count; ++P) {
      // Part 0 here is the warm-up.
      const std::size_t Frames = P == 0 ? WarmUp : Parts[(P - 1) % 10];
      double Sum = 0;
      for (std::size_t I = 0; I < Frames; ++I, ++In) {
        const double Y = B0 * *In + S1;
        S1 = (B1 * *In + S2) - A1 * Y;
        S2 = B2 * *In - A2 * Y;
        const double Z = Y + T1;
        T1 = (H1 * Y + T2) - HA1 * Z;
        T2 = Y - HA2 * Z;
        Sum += Z * Z;
      }
      if (P > 0)
        Sums[(P - 1) * Lanes + L] = Sum;
    }
  }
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
// The K-weighting's lanes: sixteen stretches of time at once, each warmed up over 100 ms before
// it counts (the high pass's transient falls below 1e-9 of the signal by then), each four
// 100 ms units long below 96 kHz (a fifth of the work is warm-up), two below 192 kHz, one above,
// so that the buffer stays near a megabyte a channel.
constexpr std::size_t Lanes = 16;
// The true peak's windows.
constexpr int64_t Window = 16;

std::size_t UnitsPerLane(unsigned Rate) {
  return Rate < 96000 ? 4 : Rate < 192000 ? 2 : 1;
}

// The loudest windows that end with each tenth of 100 ms: the last 40 (400 ms) and the last 300
// (3 s), silence before the start. A window's sum is the difference of two running totals, kept in
// extended precision: over ten hours of loud and quiet passages 70 dB apart a total outgrows a
// window 1e11 times, still 1e-8 of the window in long double.
struct TMaxima {
  std::vector<long double> Totals; // the running total after each of the last 300 tenths
  long double Total = 0;
  uint64_t Count = 0;
  double Momentary = 0, ShortTerm = 0; // the largest mean squares

  void Add(double Weighted, uint64_t SubFrames) {
    const long double Momentaries =
        Total + Weighted - Totals[(Count + ShortTermParts - MomentaryParts) % ShortTermParts];
    const long double ShortTerms = Total + Weighted - Totals[Count % ShortTermParts];
    Total += Weighted;
    Totals[Count % ShortTermParts] = Total;
    ++Count;
    Momentary =
        std::max(Momentary, static_cast<double>(Momentaries) / static_cast<double>(4 * SubFrames));
    ShortTerm =
        std::max(ShortTerm, static_cast<double>(ShortTerms) / static_cast<double>(30 * SubFrames));
  }
};

} // namespace

// The meter buffers what it is given, channel by channel: it searches the true peak's windows
// whose samples have all come as they come, and K-weighs a buffer of whole 100 ms units at a time,
// in lanes; with Parallel, on a thread of its own while the next buffer fills. A question about
// the figures K-weighs the whole units left in the buffer, and measures what is left after them
// without keeping it: the tenths of the last unfinished 100 ms for the maxima, the last windows
// of the true peak up to the last sample.
// Zeroed floats in memory of their own, on huge pages where the system grants them: a meter's
// buffers are megabytes, and a page fault every 4 KiB costs a short input more than its measuring.
class TPagedFloats {
public:
  TPagedFloats() = default;
  explicit TPagedFloats(std::size_t Count) {
    constexpr std::size_t Huge = std::size_t{2} << 20;
    Bytes_ = (Count * sizeof(float) + Huge - 1) / Huge * Huge;
    void* At = std::aligned_alloc(Huge, Bytes_);
    if (!At)
      throw std::bad_alloc();
    ::madvise(At, Bytes_, MADV_HUGEPAGE); // a hint: without it, ordinary pages
    std::memset(At, 0, Bytes_);
    Data_.reset(static_cast<float*>(At));
  }
  float* data() const { return Data_.get(); }

private:
  struct TFree {
    void operator()(float* P) const { std::free(P); }
  };
  std::unique_ptr<float, TFree> Data_;
  std::size_t Bytes_ = 0;
};

struct TLoudnessMeter::TImpl {
  unsigned Channels;
  TMeterMode Mode;
  std::vector<double> Weights;
  uint64_t SubFrames;                        // frames of 100 ms
  std::array<uint32_t, PartsPer100> Parts{}; // frames of each tenth of the 100 ms
  std::array<double, 8> Filter;              // the shelf's five, the high pass's three
  detail::TPeakFilters PeakFilters;
  std::size_t Capacity; // frames of whole units K-weighted at once when a buffer is full
  std::size_t History;  // frames kept before the fill: a warm-up, the true peak's taps
  std::size_t Pitch;    // floats of a channel's buffer
  // Each channel's History frames, then the fill of up to Capacity frames from a unit's start,
  // then the kernels' overreach; two buffers with Parallel.
  std::array<TPagedFloats, 2> Buffers;
  int Current = 0;            // the buffer that fills
  uint64_t FillStart = 0;     // stream frame of the fill's first frame
  std::size_t Filled = 0;     // frames in the fill
  int64_t PeakNext = -Window; // stream frame of the true peak's next window
  std::vector<double> Sums, PartEnergies;
  detail::TPeakScratch PeakScratch;
  std::vector<float*> Channel; // each channel's next fill frame, for SplitChannels

  double Unit = 0;                 // weighted sum of the current 100 ms so far
  std::size_t Part = 0;            // its tenths so far
  std::array<double, 30> Recent{}; // weighted sums of the last 30 100 ms (3 s)
  uint64_t SubCount = 0;
  TMaxima Maxima;
  detail::TBlockHistogram Blocks;
  detail::TRangeHistogram Range;
  std::vector<detail::TChannelPeaks> Peaks;

  // The figures with what is left measured, until the next Add.
  bool Answered = false;
  TMaxima LastMaxima;
  std::vector<detail::TChannelPeaks> LastPeaks;

  // With Parallel, from the first full buffer on: the thread that K-weighs a full buffer and keeps
  // the blocks' books (all that the caller's thread touches only after Wait).
  struct TWorker {
    std::thread Thread;
    std::mutex Lock;
    std::condition_variable Wake, Done;
    int Posted = -1; // the buffer to K-weigh, -1 for none
    bool Stop = false;
    std::exception_ptr Failure;
  };
  std::unique_ptr<TWorker> Worker;

  TImpl(std::vector<double> W, unsigned Rate, TMeterMode M)
      : Channels(static_cast<unsigned>(W.size())), Mode(M), Weights(std::move(W)),
        SubFrames((uint64_t{Rate} + 5) / 10),
        PeakFilters(Has(M, TMeterMode::TruePeak) || Has(M, TMeterMode::CeilingPeak)
                        ? detail::TPeakFilters(Rate, Has(M, TMeterMode::CeilingPeak))
                        : detail::TPeakFilters()),
        Capacity(Lanes * UnitsPerLane(Rate) * static_cast<std::size_t>(SubFrames)),
        History(static_cast<std::size_t>(SubFrames) + 64), Pitch(History + Capacity + 64),
        Channel(Channels), Peaks(Channels) {
    for (std::size_t P = 0; P < PartsPer100; ++P)
      Parts[P] =
          static_cast<uint32_t>((P + 1) * SubFrames / PartsPer100 - P * SubFrames / PartsPer100);
    const detail::TKWeighting K = detail::TKWeighting::ForRate(Rate);
    Filter = {K.Shelf.B0, K.Shelf.B1,    K.Shelf.B2,    K.Shelf.A1,
              K.Shelf.A2, K.HighPass.B1, K.HighPass.A1, K.HighPass.A2};
    if (Has(Mode, TMeterMode::Maxima))
      Maxima.Totals.assign(ShortTermParts, 0.0L);
    Buffers[0] = TPagedFloats(std::size_t{Channels} * Pitch);
    if (Has(Mode, TMeterMode::Parallel))
      Buffers[1] = TPagedFloats(std::size_t{Channels} * Pitch);
  }

  ~TImpl() { StopWorker(); }

  void StopWorker() {
    if (!Worker)
      return;
    {
      const std::lock_guard<std::mutex> Hold(Worker->Lock);
      Worker->Stop = true;
    }
    Worker->Wake.notify_one();
    Worker->Thread.join();
    Worker.reset();
  }

  // No more frames: the figures are final, and the buffers, the worker and all that only more
  // frames would need go; the gated blocks' books stay, compacted (an album keeps those of every
  // file and every output).
  void Close() {
    Finish();
    StopWorker();
    Buffers = {};
    PeakScratch = {};
    PeakFilters = {};
    Maxima.Totals = {};
    LastMaxima.Totals = {};
    Sums = {};
    PartEnergies = {};
    Channel = {};
    Peaks = {};
    Blocks.Compact();
    Range.Close();
    Closed = true;
  }
  bool Closed = false;

  float* Fill(int Buffer, unsigned C) {
    return Buffers[static_cast<std::size_t>(Buffer)].data() + C * Pitch + History;
  }
  float* Fill(unsigned C) { return Fill(Current, C); }

  void Add(const float* Samples, std::size_t Frames) {
    Answered = false;
    while (Frames > 0) {
      const std::size_t Take = std::min(Frames, Capacity - Filled);
      for (unsigned C = 0; C < Channels; ++C)
        Channel[C] = Fill(C) + Filled;
      kernels::Kernels().SplitChannels(Samples, Take, Channels, Channel.data());
      Filled += Take;
      Samples += Take * Channels;
      Frames -= Take;
      SearchPeaks();
      if (Filled == Capacity)
        MeasureFull();
    }
  }

  // The true peak's windows whose samples have all come, while they are fresh in the cache.
  // The first windows reach before the signal, and those after them only their own samples and 32
  // more: the edge's until then, output by output.
  void SearchPeaks() {
    const auto Known = static_cast<int64_t>(FillStart + Filled);
    const auto From = [&] { return PeakNext - static_cast<int64_t>(FillStart); };
    if (PeakNext < 2 * Window && Known >= 3 * Window + 1) {
      for (unsigned C = 0; C < Channels; ++C)
        detail::EdgePeaks(PeakFilters, Fill(C) + From(), PeakNext, 2 * Window,
                          std::numeric_limits<int64_t>::max(), Peaks[C]);
      PeakNext = 2 * Window;
    }
    if (PeakNext >= 2 * Window && Known >= PeakNext + 2 * Window + 1) {
      const auto Windows =
          static_cast<std::size_t>((Known - 2 * Window - 1 - PeakNext) / Window + 1);
      for (unsigned C = 0; C < Channels; ++C)
        detail::SearchPeaks(PeakFilters, Fill(C) + From(), Windows, PeakScratch, Peaks[C]);
      PeakNext += static_cast<int64_t>(Windows) * Window;
    }
  }

  // A full buffer: K-weighed here, or handed to the worker while the other buffer fills. Either
  // way the next fill starts after it, with its last History frames before it.
  void MeasureFull() {
    int Next = Current;
    if (Has(Mode, TMeterMode::Parallel) && Post(Current)) {
      Next = 1 - Current;
    } else {
      WeighUnits(Current, Capacity / SubFrames);
    }
    for (unsigned C = 0; C < Channels; ++C)
      std::copy(Fill(Current, C) + Filled - History, Fill(Current, C) + Filled,
                Fill(Next, C) - History);
    Current = Next;
    FillStart += Filled;
    Filled = 0;
  }

  // The whole units of the fill, here; what is left moves down, History frames before it.
  void MeasureRest() {
    Wait();
    const std::size_t Units = Filled / SubFrames, Drop = Units * SubFrames;
    if (Units == 0)
      return;
    WeighUnits(Current, Units);
    for (unsigned C = 0; C < Channels; ++C)
      std::copy(Fill(C) + Drop - History, Fill(C) + Filled, Fill(C) - History);
    FillStart += Drop;
    Filled -= Drop;
  }

  // The K-weighting of the first Units units of a buffer's fill, into the books: in up to 16
  // lanes of equal length, the units left over one a lane.
  void WeighUnits(int Buffer, std::size_t Units) {
    const std::size_t Used = std::min(Lanes, Units), Each = Units / Used;
    WeighLanes(Buffer, 0, Used, Each * PartsPer100);
    WeighLanes(Buffer, Used * Each * SubFrames, Units - Used * Each, PartsPer100);
  }

  // Count parts of each of Used lanes from the fill frame First on, a lane after another: their
  // sums over the channels with their weights, in time order.
  void WeighLanes(int Buffer, std::size_t First, std::size_t Used, std::size_t Count) {
    if (Used == 0)
      return;
    const std::size_t Stride = Count / PartsPer100 * SubFrames;
    PartEnergies.assign(Used * Count, 0.0);
    Sums.resize(Used * Count);
    for (unsigned C = 0; C < Channels; ++C) {
      if (Weights[C] == 0)
        continue;
      kernels::Kernels().KWeightLanes(Fill(Buffer, C) + First, Stride, Used, SubFrames,
                                      Parts.data(), Count, Filter.data(), Sums.data());
      for (std::size_t L = 0; L < Used; ++L)
        for (std::size_t P = 0; P < Count; ++P)
          PartEnergies[L * Count + P] += Weights[C] * Sums[P * Used + L];
    }
    for (double E : PartEnergies)
      EndOfPart(E);
  }

  // Hands a full buffer to the worker, started on the first one with every signal blocked but the
  // faults of its own instructions (it inherits the mask: the run's signals stay with the threads
  // that handle them; a blocked fault would end the process past the handler). False where no
  // thread can be had: the caller measures the buffer itself.
  bool Post(int Buffer) {
    if (!Worker) {
      auto W = std::make_unique<TWorker>();
      sigset_t All, Before;
      sigfillset(&All);
      for (int Fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        sigdelset(&All, Fault);
      pthread_sigmask(SIG_SETMASK, &All, &Before);
      try {
        W->Thread = std::thread([this, Raw = W.get()] { Work(*Raw); });
      } catch (const std::system_error&) {
        pthread_sigmask(SIG_SETMASK, &Before, nullptr);
        return false;
      }
      pthread_sigmask(SIG_SETMASK, &Before, nullptr);
      Worker = std::move(W);
    }
    Wait();
    {
      const std::lock_guard<std::mutex> Hold(Worker->Lock);
      Worker->Posted = Buffer;
    }
    Worker->Wake.notify_one();
    return true;
  }

  // Until the worker is idle; what failed there fails here.
  void Wait() {
    if (!Worker)
      return;
    std::unique_lock<std::mutex> Hold(Worker->Lock);
    Worker->Done.wait(Hold, [&] { return Worker->Posted < 0; });
    if (Worker->Failure)
      std::rethrow_exception(std::exchange(Worker->Failure, nullptr));
  }

  void Work(TWorker& W) {
    std::unique_lock<std::mutex> Hold(W.Lock);
    for (;;) {
      W.Wake.wait(Hold, [&] { return W.Posted >= 0 || W.Stop; });
      if (W.Stop)
        return;
      const int Buffer = W.Posted;
      Hold.unlock();
      try {
        WeighUnits(Buffer, Capacity / SubFrames);
      } catch (...) {
        W.Failure = std::current_exception();
      }
      Hold.lock();
      W.Posted = -1;
      W.Done.notify_one();
    }
  }

  void EndOfPart(double Weighted) {
    if (!Maxima.Totals.empty())
      Maxima.Add(Weighted, SubFrames);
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

  // Measures the buffers, then what is left into LastMaxima and LastPeaks.
  void Finish() {
    if (Answered)
      return;
    SearchPeaks();
    MeasureRest();
    LastMaxima = Maxima;
    if (!Maxima.Totals.empty()) {
      // The whole tenths of the unfinished 100 ms, in one lane of their own.
      std::size_t Count = 0, Frames = 0;
      while (Count < PartsPer100 && Frames + Parts[Count] <= Filled)
        Frames += Parts[Count++];
      std::array<double, PartsPer100> Energies{}, Tenths{};
      for (unsigned C = 0; C < Channels && Count > 0; ++C) {
        if (Weights[C] == 0)
          continue;
        kernels::Kernels().KWeightLanes(Fill(C), 0, 1, SubFrames, Parts.data(), Count,
                                        Filter.data(), Tenths.data());
        for (std::size_t P = 0; P < Count; ++P)
          Energies[P] += Weights[C] * Tenths[P];
      }
      for (std::size_t P = 0; P < Count; ++P)
        LastMaxima.Add(Energies[P], SubFrames);
    }
    // The true peak's last windows, up to the last sample, zeros after it.
    LastPeaks = Peaks;
    const auto Known = static_cast<int64_t>(FillStart + Filled);
    const auto From = PeakNext - static_cast<int64_t>(FillStart);
    const int64_t Left = static_cast<int64_t>(Filled) - From; // samples from PeakNext on
    std::vector<float> Padded(static_cast<std::size_t>(Left + 3 * Window), 0.0f);
    for (unsigned C = 0; C < Channels; ++C) {
      // Padded[Window] is the sample at PeakNext.
      std::copy(Fill(C) + From - Window, Fill(C) + Filled, Padded.begin());
      detail::EdgePeaks(PeakFilters, Padded.data() + Window, PeakNext, Known, Known, LastPeaks[C]);
    }
    Answered = true;
  }

  double Peak(float detail::TChannelPeaks::*Which) {
    Finish();
    double Largest = 0;
    for (const auto& P : LastPeaks)
      Largest = std::max(Largest, static_cast<double>(P.*Which));
    return Largest;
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
  if (Impl_->Closed)
    throw std::logic_error("TLoudnessMeter::Add after Close");
  if (Impl_->Channels != 0)
    Impl_->Add(Samples, Frames);
}

void TLoudnessMeter::Close() {
  Impl_->Close();
}

double TLoudnessMeter::Integrated(double Gain) const {
  Impl_->Finish();
  return Impl_->Blocks.Integrated(Gain);
}

double TLoudnessMeter::MaxMomentary() const {
  if (!Has(Impl_->Mode, TMeterMode::Maxima))
    return NotMeasured;
  Impl_->Finish();
  return EnergyToLufs(Impl_->LastMaxima.Momentary);
}

double TLoudnessMeter::MaxShortTerm() const {
  if (!Has(Impl_->Mode, TMeterMode::Maxima))
    return NotMeasured;
  Impl_->Finish();
  return EnergyToLufs(Impl_->LastMaxima.ShortTerm);
}

double TLoudnessMeter::TruePeak() const {
  if (!Has(Impl_->Mode, TMeterMode::TruePeak) && !Has(Impl_->Mode, TMeterMode::CeilingPeak))
    return NotMeasured;
  return Impl_->Peak(&detail::TChannelPeaks::Flat);
}

double TLoudnessMeter::CeilingPeak() const {
  if (!Has(Impl_->Mode, TMeterMode::CeilingPeak))
    return NotMeasured;
  return std::max(TruePeak(), Impl_->Peak(&detail::TChannelPeaks::Libebur128));
}

double TLoudnessMeter::SamplePeak() const {
  return Impl_->Peak(&detail::TChannelPeaks::Sample);
}

uint64_t TLoudnessMeter::Blocks() const {
  Impl_->Finish();
  return Impl_->Blocks.Blocks(1.0);
}

TLoudness TLoudnessMeter::Result() const {
  Impl_->Finish();
  return {Integrated(),
          Has(Impl_->Mode, TMeterMode::Range) ? Impl_->Range.Range() : 0.0,
          MaxMomentary(),
          MaxShortTerm(),
          AmplitudeToDb(TruePeak()),
          AmplitudeToDb(SamplePeak())};
}

double PooledRange(std::span<const TLoudnessMeter* const> Meters) {
  std::vector<const detail::TRangeHistogram*> Histograms;
  for (const TLoudnessMeter* M : Meters) {
    if (!Has(M->Impl_->Mode, TMeterMode::Range))
      return NotMeasured;
    M->Impl_->Finish();
    Histograms.push_back(&M->Impl_->Range);
  }
  return detail::TRangeHistogram::Range(Histograms);
}

double PooledIntegrated(std::span<const TLoudnessMeter* const> Meters, double Gain) {
  std::vector<const detail::TBlockHistogram*> Histograms;
  for (const TLoudnessMeter* M : Meters) {
    M->Impl_->Finish();
    Histograms.push_back(&M->Impl_->Blocks);
  }
  return detail::TBlockHistogram::Integrated(Histograms, Gain);
}

} // namespace ampliva
