// The true-peak interpolator of one channel.
#include "LoudnessInternal.h"
#include "kernels/Kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ampliva::detail {

namespace {

// The zeroth-order modified Bessel function of the first kind, for the Kaiser window.
double BesselI0(double X) {
  double Sum = 1, Term = 1;
  for (int K = 1; K < 60; ++K) {
    Term *= (X / (2 * K)) * (X / (2 * K));
    Sum += Term;
  }
  return Sum;
}

} // namespace

TTruePeak::TTruePeak(double SampleRate, TDesign Design) {
  Factor_ = SampleRate < 96000 ? 4 : SampleRate < 192000 ? 2 : 1;
  if (Factor_ == 1)
    return;
  // A windowed sinc cut at the original Nyquist frequency, of an odd number of taps; tap j belongs
  // to phase j mod Factor. Phase 0 is the sample itself (its other taps vanish), so it is left
  // to the sample peak. Flat: 32 taps a phase with a Kaiser window (beta 8), within 0.001 dB of
  // flat up to 0.4 of the sample rate, so that it reads a tone's own peak between its samples
  // and follows a band-limited signal as closely as meters that resample to 192 kHz do.
  // Libebur128: 49 taps with a Hann window; its ripple reads tones at a sixth and an eighth of
  // the rate up to 0.6 dB above their peak.
  const int Taps = Design == TDesign::Libebur128 ? 49 : 32 * Factor_ + 1;
  const int Delay = (Taps - 1) / 2;
  std::array<std::vector<double>, 4> Phases;
  for (int J = 0; J < Taps; ++J) {
    const double M = J - Delay;
    const double Arg = M * std::numbers::pi / Factor_;
    double C = std::fabs(M) > 1e-6 ? std::sin(Arg) / Arg : 1.0;
    if (Design == TDesign::Libebur128) {
      C *= 0.5 * (1 - std::cos(2 * std::numbers::pi * J / (Taps - 1)));
    } else {
      const double R = M / Delay;
      C *= BesselI0(8.0 * std::sqrt(1 - R * R)) / BesselI0(8.0);
    }
    Phases[static_cast<std::size_t>(J % Factor_)].push_back(C);
  }
  PhaseTaps_ = static_cast<int>(Phases[1].size());
  for (int P = 1; P < Factor_; ++P) {
    double Sum = 0;
    for (double C : Phases[static_cast<std::size_t>(P)])
      Sum += std::fabs(C);
    Gain_ = std::max(Gain_, Sum);
  }
  Gain_ *= 1 + 1e-9; // above the rounding of any sum of the taps
  for (int P = 1; P < Factor_; ++P)
    Coeffs_.insert(Coeffs_.end(), Phases[static_cast<std::size_t>(P)].begin(),
                   Phases[static_cast<std::size_t>(P)].end());
  Line_.assign(static_cast<std::size_t>(PhaseTaps_ - 1), 0.0);
  if (Design == TDesign::Flat)
    Unseen_ = static_cast<uint64_t>(PhaseTaps_ - 1);
}

void TTruePeak::Add(const double* Chunk, std::size_t Count, double Largest) {
  Peak_ = std::max(Peak_, Largest);
  if (Factor_ == 1)
    return;
  const std::size_t History = static_cast<std::size_t>(PhaseTaps_ - 1);
  double Bound = Largest;
  for (std::size_t I = 0; I < History; ++I)
    Bound = std::max(Bound, std::fabs(Line_[I]));
  // An interpolated sample is at most Gain times the largest sample under its taps: a chunk that
  // cannot pass the peak so far (interpolated or sampled) is not interpolated, and only its last
  // samples are kept as the next chunk's history.
  const std::size_t Skip = static_cast<std::size_t>(std::min<uint64_t>(Unseen_, Count));
  Unseen_ -= Skip;
  const bool Measure = Bound * Gain_ > Peak_ && Skip < Count;
  const std::size_t Keep = Measure ? Count : std::min(Count, History);
  Line_.resize(History + Keep);
  double* Line = Line_.data() + History; // Line[i - k] is the sample k before sample i
  std::copy(Chunk + (Count - Keep), Chunk + Count, Line);
  if (Measure)
    Peak_ =
        std::max(Peak_, kernels::Kernels().InterpolatedPeak(
                            Line + Skip, Count - Skip, Coeffs_.data(), Factor_ - 1, PhaseTaps_));
  std::copy(Line_.end() - static_cast<std::ptrdiff_t>(History), Line_.end(), Line_.begin());
}

} // namespace ampliva::detail
