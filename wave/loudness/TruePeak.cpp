// The true peak: its interpolators, the bound that lets most windows go uninterpolated, and the
// search over a channel's samples.
#include "kernels/Kernels.h"
#include "loudness/LoudnessInternal.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>

namespace ampliva::detail {

namespace {

constexpr int Taps = 32;               // of a row
constexpr std::size_t WindowSize = 16; // outputs of a window, samples of a bound's block

// The zeroth-order modified Bessel function of the first kind, for the Kaiser window.
double BesselI0(double X) {
  double Sum = 1, Term = 1;
  for (int K = 1; K < 60; ++K) {
    Term *= (X / (2 * K)) * (X / (2 * K));
    Sum += Term;
  }
  return Sum;
}

// A windowed sinc of Length taps (odd) cut at the Nyquist frequency of the samples, its phases 1 to
// Factor - 1 (phase 0 is the sample itself, left to the sample peak) as rows of 32 taps. Tap j
// belongs to phase j mod Factor; the phase's k-th tap weighs the sample k before the newest, and
// its output lies (Length - 1) / 2 / Factor samples before the newest, less phase / Factor.
void AddRows(std::vector<double>& Rows, int Factor, bool Libebur128) {
  const int Length = Libebur128 ? 49 : 32 * Factor + 1;
  const int Delay = (Length - 1) / 2;
  // The newest sample of an output at t + phase / Factor is t + Delay / Factor: the row's first
  // tap lies 16 - Delay / Factor taps in.
  const int Offset = 16 - Delay / Factor;
  for (int P = 1; P < Factor; ++P) {
    std::array<double, Taps> Row{};
    for (int J = P, K = Offset; J < Length; J += Factor, ++K) {
      const double M = J - Delay;
      const double Arg = M * std::numbers::pi / Factor;
      double C = std::fabs(M) > 1e-6 ? std::sin(Arg) / Arg : 1.0;
      if (Libebur128) {
        C *= 0.5 * (1 - std::cos(2 * std::numbers::pi * J / (Length - 1)));
      } else {
        const double R = M / Delay;
        C *= BesselI0(8.0 * std::sqrt(1 - R * R)) / BesselI0(8.0);
      }
      Row[static_cast<std::size_t>(K)] = static_cast<float>(C); // the coefficient the kernel uses
    }
    Rows.insert(Rows.end(), Row.begin(), Row.end());
  }
}

// A row's bound (TPeakFilters): the straight line a x(t) + b x(t + 1) with the row's sum and
// centre, and the filter q of the second differences that makes up the rest. The rest r has no
// sum and no first moment, so r = q - 2 q' + q'' (q shifted by one and two taps) for a q of 32
// taps whose last two vanish but for the rounding of the recursion (1e-14 of the taps): they are
// counted with the others, and what they leave beyond the row lies far under the search's slack.
void RowBound(const double* Row, float& Near, float& Curve) {
  double Sum = 0, Moment = 0;
  for (int K = 0; K < Taps; ++K) {
    Sum += Row[K];
    Moment += K * Row[K];
  }
  const double Centre = Moment / Sum; // between tap 15, x(t + 1), and tap 16, x(t)
  assert(Centre > 15 && Centre < 16);
  std::array<double, Taps> Rest{};
  std::copy(Row, Row + Taps, Rest.begin());
  Rest[16] -= Sum * (Centre - 15);
  Rest[15] -= Sum * (16 - Centre);
  double Q1 = 0, Q2 = 0, Spread = 0;
  for (int K = 0; K < Taps; ++K) {
    const double Q = Rest[static_cast<std::size_t>(K)] + 2 * Q1 - Q2;
    Spread += std::fabs(Q);
    Q2 = Q1;
    Q1 = Q;
  }
  Near = std::max(Near, static_cast<float>(std::fabs(Sum)));
  Curve = std::max(Curve, static_cast<float>(Spread));
}

// What the ceiling allows for the ringing of other meters' filters at an abrupt edge, over the
// flat rows' own: 0.3 dB.
constexpr float EdgeRinging = 1.0351422f;

void TakeIn(const TPeakFilters& F, const float* Peaks, TChannelPeaks& P) {
  for (int R = 0; R < F.Rows; ++R) {
    float& Peak = R < F.FlatRows ? P.Flat : P.Libebur128;
    Peak = std::max(Peak, Peaks[R]);
  }
}

} // namespace

float PeakBoundsExact(const float* X, std::size_t Blocks, float* Near, float* Curve) {
  float Sample = 0;
  for (std::size_t B = 0; B < Blocks; ++B) {
    float N = 0, C = 0;
    for (std::size_t I = B * WindowSize; I < (B + 1) * WindowSize; ++I) {
      const float A = std::fabs(X[I]);
      const float D = std::fabs((X[I - 1] + X[I + 1]) - 2.0f * X[I]);
      N = A > N ? A : N;
      C = D > C ? D : C;
    }
    Near[B] = N;
    Curve[B] = C;
    Sample = N > Sample ? N : Sample;
  }
  return Sample;
}

std::size_t PeakCandidatesExact(const float* Near, const float* Curve, std::size_t Windows,
                                const float* Gains, float Threshold, uint32_t* Found) {
  const auto Larger = [](float A, float B) { return A > B ? A : B; };
  std::size_t Count = 0;
  for (std::size_t W = 0; W < Windows; ++W) {
    const float Reach = Larger(Near[W + 2], Near[W + 1]);
    const float Bend = Larger(Larger(Curve[W + 2], Curve[W + 1]), Curve[W]);
    const float Span = Larger(Reach, Near[W]);
    if ((Gains[0] * Reach + Gains[1] * Bend) + Gains[2] * Span > Threshold)
      Found[Count++] = static_cast<uint32_t>(W);
  }
  return Count;
}

// One output of a row: the sum in the kernel's order.
static float Interpolated(const float* Row, const float* At) {
  float Sum = 0;
  for (int K = 0; K < Taps; ++K)
    Sum += Row[K] * At[16 - K];
  return Sum;
}

void InterpolatedPeaksExact(const float* X, std::size_t Count, const float* Coeffs, int Rows,
                            float* Peaks) {
  for (int R = 0; R < Rows; ++R)
    for (std::size_t T = 0; T < Count; ++T) {
      const float M = std::fabs(Interpolated(Coeffs + R * Taps, X + T));
      Peaks[R] = M > Peaks[R] ? M : Peaks[R];
    }
}

TPeakFilters::TPeakFilters(double SampleRate, bool Libebur128) {
  if (SampleRate >= 192000)
    return;
  const int Flat = SampleRate < 96000 ? 16 : 8, Short = Flat / 4;
  std::vector<double> Rows;
  AddRows(Rows, Flat, false);
  FlatRows = Flat - 1;
  if (Libebur128)
    AddRows(Rows, Short, true);
  this->Rows = static_cast<int>(Rows.size()) / Taps;
  Libebur128Offset = 16 - 24 / Short;
  for (int R = 0; R < this->Rows; ++R)
    RowBound(Rows.data() + R * Taps, Gains[0], Gains[1]);
  Coeffs.assign(Rows.begin(), Rows.end());
}

void SearchPeaks(const TPeakFilters& F, const float* X, std::size_t Windows, TPeakScratch& S,
                 TChannelPeaks& P) {
  if (Windows == 0)
    return;
  const kernels::TKernelSet& K = kernels::Kernels();
  // Block j holds the samples of window j - 1.
  S.Near.resize(Windows + 2);
  S.Curve.resize(Windows + 2);
  // The blocks before the first window and after the last hold samples of the signal too.
  const float Sample = K.PeakBounds(X - WindowSize, Windows + 2, S.Near.data(), S.Curve.data());
  P.Sample = std::max(P.Sample, Sample);
  P.Flat = std::max(P.Flat, Sample);
  if (F.Rows == 0)
    return;
  S.Found.resize(Windows);
  const std::size_t Count =
      K.PeakCandidates(S.Near.data(), S.Curve.data(), Windows, F.Gains, P.Flat, S.Found.data());
  for (std::size_t I = 0; I < Count; ++I) {
    const std::size_t W = S.Found[I];
    float Peaks[kernels::MaxPeakRows] = {};
    K.InterpolatedPeaks(X + W * WindowSize, WindowSize, F.Coeffs.data(), F.Rows, Peaks);
    TakeIn(F, Peaks, P);
  }
}

void EdgePeaks(const TPeakFilters& F, const float* X, int64_t T0, int64_t T1, int64_t Frames,
               TChannelPeaks& P) {
  for (int64_t T = T0; T < T1; ++T) {
    const float* At = X + (T - T0);
    if (T >= 0 && T < Frames) {
      P.Sample = std::max(P.Sample, std::fabs(*At));
      P.Flat = std::max(P.Flat, std::fabs(*At));
    }
    float Peaks[kernels::MaxPeakRows] = {};
    for (int R = 0; R < F.Rows; ++R) {
      // The flat rows on the signal alone; libebur128's from its first sample to its last.
      const bool Counts =
          R < F.FlatRows ? T - 15 >= 0 && T + 16 < Frames
                         : T + 16 - F.Libebur128Offset >= 0 && T + 16 - F.Libebur128Offset < Frames;
      if (Counts) {
        Peaks[R] = std::fabs(Interpolated(F.Coeffs.data() + R * Taps, At));
      } else if (R < F.FlatRows && F.Rows > F.FlatRows && T >= 0 && T < Frames) {
        // For the ceiling: the flat rows also from silence before the first sample and after the
        // last, as meters that resample the whole file read an abrupt start or end, and with
        // room for their longer filters' ringing there (ffmpeg's ebur128 reads a quarter of the
        // rate that starts at its peak 0.45 dB above the tone's own peak).
        P.Libebur128 = std::max(
            P.Libebur128, EdgeRinging * std::fabs(Interpolated(F.Coeffs.data() + R * Taps, At)));
      }
    }
    TakeIn(F, Peaks, P);
  }
}

} // namespace ampliva::detail
