// The true-peak interpolator of one channel.
#include "LoudnessInternal.h"
#include "kernels/Kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ampliva::detail {

namespace {
constexpr std::size_t ChunkFrames = 1024; // history and sums stay in the first-level cache
}

TTruePeak::TTruePeak(double SampleRate) {
  Factor_ = SampleRate < 96000 ? 4 : SampleRate < 192000 ? 2 : 1;
  if (Factor_ == 1)
    return;
  // A Hann-windowed sinc of 49 taps cut at the original Nyquist frequency; tap j belongs to phase
  // j mod Factor. Phase 0 is the sample itself (its other taps vanish), so it is left to the
  // sample peak.
  const int Delay = (Taps - 1) / 2;
  std::array<std::vector<double>, 4> Phases;
  for (int J = 0; J < Taps; ++J) {
    const double M = J - Delay;
    const double Arg = M * std::numbers::pi / Factor_;
    double C = std::fabs(M) > 1e-6 ? std::sin(Arg) / Arg : 1.0;
    C *= 0.5 * (1 - std::cos(2 * std::numbers::pi * J / (Taps - 1)));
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
}

void TTruePeak::Add(const float* Samples, std::size_t Count, std::size_t Stride) {
  if (Factor_ == 1) {
    for (std::size_t I = 0; I < Count; ++I)
      Peak_ = std::max(Peak_, static_cast<double>(std::fabs(Samples[I * Stride])));
    return;
  }
  const std::size_t History = static_cast<std::size_t>(PhaseTaps_ - 1);
  while (Count > 0) {
    const std::size_t N = std::min(Count, ChunkFrames);
    float Largest = 0;
    for (std::size_t I = 0; I < N; ++I)
      Largest = std::max(Largest, std::fabs(Samples[I * Stride]));
    double Bound = Largest;
    for (std::size_t I = 0; I < History; ++I)
      Bound = std::max(Bound, std::fabs(Line_[I]));
    // An interpolated sample is at most Gain times the largest sample under its taps: a chunk
    // that cannot pass the peak so far (interpolated or sampled) is not interpolated, and only
    // its last samples are kept as the next chunk's history.
    Peak_ = std::max(Peak_, static_cast<double>(Largest));
    const std::size_t Keep = Bound * Gain_ > Peak_ ? N : std::min(N, History);
    Line_.resize(History + Keep);
    double* Line = Line_.data() + History; // Line[i - k] is the sample k before sample i
    for (std::size_t I = 0; I < Keep; ++I)
      Line[I] = Samples[(N - Keep + I) * Stride];
    if (Keep == N && Bound * Gain_ > Peak_)
      Peak_ = std::max(Peak_, kernels::Kernels().InterpolatedPeak(Line, N, Coeffs_.data(),
                                                                  Factor_ - 1, PhaseTaps_));
    std::copy(Line_.end() - static_cast<std::ptrdiff_t>(History), Line_.end(), Line_.begin());
    Samples += N * Stride;
    Count -= N;
  }
}

} // namespace ampliva::detail
