// The true peak's loops of the loudness meter and the meter's channel split, written for the
// vectoriser. Each equals its scalar rule (PeakBoundsExact, PeakCandidatesExact,
// InterpolatedPeaksExact in TruePeak.cpp, SplitChannelsExact in LoudnessMeter.cpp) bit for bit:
// no multiply-add is fused in the files that include this (BlockLoops.h, for every instruction
// set), every sum runs in the rule's order, and every maximum is taken as the rule takes it, from
// 0 up, so that a NaN never wins.
#pragma once

#include "Kernels.h"

#include <cstring>

// The loops pass wide vectors only between always-inlined functions of this file.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ampliva::kernels {

namespace {

constexpr std::size_t PeakLanes = 16; // the samples of a block, and the outputs of a group
constexpr int PeakTaps = 32;
using VPeak = float __attribute__((vector_size(4 * PeakLanes)));

[[gnu::always_inline]] inline void LoadPeak(VPeak& V, const float* X) {
  std::memcpy(&V, X, sizeof V);
}

// |V| lane by lane, 0 for a NaN.
[[gnu::always_inline]] inline VPeak Magnitude(const VPeak& V) {
  const VPeak Zero{};
  return V > Zero ? V : V < Zero ? -V : Zero;
}

[[gnu::always_inline]] inline VPeak Larger(const VPeak& A, const VPeak& B) {
  return A > B ? A : B;
}

[[gnu::always_inline]] inline float Largest(const VPeak& V, float From) {
  float M = From;
  for (std::size_t L = 0; L < PeakLanes; ++L)
    M = V[L] > M ? V[L] : M;
  return M;
}

// Two vectors' halves side by side at four levels: Low takes the first half of each group of
// Width lanes of A, then of B; High the second halves.
template <int Width> [[gnu::always_inline]] inline VPeak Fold(const VPeak& A, const VPeak& B) {
  if constexpr (Width == 16)
    return Larger(
        __builtin_shufflevector(A, B, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23),
        __builtin_shufflevector(A, B, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30,
                                31));
  else if constexpr (Width == 8)
    return Larger(
        __builtin_shufflevector(A, B, 0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27),
        __builtin_shufflevector(A, B, 4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31));
  else if constexpr (Width == 4)
    return Larger(
        __builtin_shufflevector(A, B, 0, 1, 4, 5, 8, 9, 12, 13, 16, 17, 20, 21, 24, 25, 28, 29),
        __builtin_shufflevector(A, B, 2, 3, 6, 7, 10, 11, 14, 15, 18, 19, 22, 23, 26, 27, 30, 31));
  else
    return Larger(
        __builtin_shufflevector(A, B, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30),
        __builtin_shufflevector(A, B, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31));
}

// The largest lane of each of sixteen vectors, in their order: halving the lanes four times, two
// vectors' halves side by side each time.
[[gnu::always_inline]] inline VPeak LargestOfEach(VPeak (&V)[16]) {
  for (std::size_t K = 0; K < 8; ++K)
    V[K] = Fold<16>(V[2 * K], V[2 * K + 1]);
  for (std::size_t K = 0; K < 4; ++K)
    V[K] = Fold<8>(V[2 * K], V[2 * K + 1]);
  for (std::size_t K = 0; K < 2; ++K)
    V[K] = Fold<4>(V[2 * K], V[2 * K + 1]);
  return Fold<2>(V[0], V[1]);
}

// --- the bounds of the true peak ---

float PeakBounds(const float* X, std::size_t Blocks, float* Near, float* Curve) {
  VPeak Top{};
  std::size_t B = 0;
  for (; B + 16 <= Blocks; B += 16) {
    VPeak N[16], C[16];
    for (std::size_t K = 0; K < 16; ++K) {
      const float* P = X + (B + K) * PeakLanes;
      VPeak Here, Before, After;
      LoadPeak(Here, P);
      LoadPeak(Before, P - 1);
      LoadPeak(After, P + 1);
      N[K] = Magnitude(Here);
      C[K] = Magnitude((Before + After) - 2.0f * Here);
    }
    const VPeak NearOf = LargestOfEach(N), CurveOf = LargestOfEach(C);
    std::memcpy(Near + B, &NearOf, sizeof NearOf);
    std::memcpy(Curve + B, &CurveOf, sizeof CurveOf);
    Top = Larger(Top, NearOf);
  }
  float Sample = Largest(Top, 0);
  for (; B < Blocks; ++B) {
    const float* P = X + B * PeakLanes;
    VPeak Here, Before, After;
    LoadPeak(Here, P);
    LoadPeak(Before, P - 1);
    LoadPeak(After, P + 1);
    Near[B] = Largest(Magnitude(Here), 0);
    Curve[B] = Largest(Magnitude((Before + After) - 2.0f * Here), 0);
    Sample = Near[B] > Sample ? Near[B] : Sample;
  }
  return Sample;
}

std::size_t PeakCandidates(const float* Near, const float* Curve, std::size_t Windows,
                           const float* Gains, float Threshold, uint32_t* Found) {
  std::size_t Count = 0, W = 0;
  for (; W + PeakLanes <= Windows; W += PeakLanes) {
    VPeak N0, N1, N2, C0, C1, C2;
    LoadPeak(N0, Near + W);
    LoadPeak(N1, Near + W + 1);
    LoadPeak(N2, Near + W + 2);
    LoadPeak(C0, Curve + W);
    LoadPeak(C1, Curve + W + 1);
    LoadPeak(C2, Curve + W + 2);
    const VPeak Reach = Larger(N2, N1);
    const VPeak Bound =
        (Gains[0] * Reach + Gains[1] * Larger(Larger(C2, C1), C0)) + Gains[2] * Larger(Reach, N0);
    const auto Over = Bound > Threshold;
    for (std::size_t L = 0; L < PeakLanes; ++L)
      if (Over[L])
        Found[Count++] = static_cast<uint32_t>(W + L);
  }
  for (; W < Windows; ++W) {
    const float Reach = Near[W + 2] > Near[W + 1] ? Near[W + 2] : Near[W + 1];
    const float Bend0 = Curve[W + 2] > Curve[W + 1] ? Curve[W + 2] : Curve[W + 1];
    const float Bend = Bend0 > Curve[W] ? Bend0 : Curve[W];
    const float Span = Reach > Near[W] ? Reach : Near[W];
    if ((Gains[0] * Reach + Gains[1] * Bend) + Gains[2] * Span > Threshold)
      Found[Count++] = static_cast<uint32_t>(W);
  }
  return Count;
}

// --- the true peak's interpolators ---

// Sixteen outputs of every row at once, each load shared by the rows.
template <int Rows>
void InterpolatedPeaksOf(const float* X, std::size_t Count, const float* Coeffs, float* Peaks) {
  VPeak Top[Rows] = {};
  for (std::size_t T = 0; T < Count; T += PeakLanes) {
    VPeak Sum[Rows] = {};
    for (int K = 0; K < PeakTaps; ++K) {
      VPeak V;
      LoadPeak(V, X + T + 16 - K);
      for (int R = 0; R < Rows; ++R)
        Sum[R] += Coeffs[R * PeakTaps + K] * V;
    }
    for (int R = 0; R < Rows; ++R)
      Top[R] = Larger(Top[R], Magnitude(Sum[R]));
  }
  for (int R = 0; R < Rows; ++R)
    Peaks[R] = Largest(Top[R], Peaks[R]);
}

// Six rows at a time at most, each six with its own loads.
void InterpolatedPeaks(const float* X, std::size_t Count, const float* Coeffs, int Rows,
                       float* Peaks) {
  for (int First = 0; First < Rows; First += 6) {
    const float* C = Coeffs + First * PeakTaps;
    float* P = Peaks + First;
    switch (Rows - First) {
    case 1:
      InterpolatedPeaksOf<1>(X, Count, C, P);
      break;
    case 2:
      InterpolatedPeaksOf<2>(X, Count, C, P);
      break;
    case 3:
      InterpolatedPeaksOf<3>(X, Count, C, P);
      break;
    case 4:
      InterpolatedPeaksOf<4>(X, Count, C, P);
      break;
    case 5:
      InterpolatedPeaksOf<5>(X, Count, C, P);
      break;
    default:
      InterpolatedPeaksOf<6>(X, Count, C, P);
      break;
    }
  }
}

// --- the channels of interleaved frames, each to its own buffer ---

void SplitChannels(const float* Frames, std::size_t Count, unsigned Channels, float* const* To) {
  std::size_t I = 0;
  if (Channels == 1) {
    std::memcpy(To[0], Frames, Count * sizeof(float));
    return;
  }
  if (Channels == 2) {
    for (; I + PeakLanes <= Count; I += PeakLanes) {
      VPeak A, B;
      LoadPeak(A, Frames + 2 * I);
      LoadPeak(B, Frames + 2 * I + PeakLanes);
      const VPeak Left =
          __builtin_shufflevector(A, B, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
      const VPeak Right =
          __builtin_shufflevector(A, B, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
      std::memcpy(To[0] + I, &Left, sizeof Left);
      std::memcpy(To[1] + I, &Right, sizeof Right);
    }
  }
  for (; I < Count; ++I)
    for (unsigned C = 0; C < Channels; ++C)
      To[C][I] = Frames[I * Channels + C];
}

} // namespace

} // namespace ampliva::kernels
