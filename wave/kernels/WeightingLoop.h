// The K-weighting loop of the loudness meter, built by each instruction set's file
// (WeightingBaseline.cpp, WeightingAvx2.cpp, WeightingAvx512.cpp) with its own flags; with FMA the
// recursions' multiply-adds fuse, which shortens the chain each sample waits on.
#pragma once

#include "Kernels.h"

#include <type_traits>

namespace ampliva::kernels {

namespace {

// Two channels side by side: the recursions of a frame's channels run in one register.
using VPair = double __attribute__((vector_size(16)));

template <unsigned Lanes>
void WeightChannels(const float* Samples, std::size_t Frames, unsigned Channels,
                    const double* Filter, double* States, double* Sums) {
  using V = std::conditional_t<Lanes == 2, VPair, double>;
  const double B0 = Filter[0], B1 = Filter[1], B2 = Filter[2], A1 = Filter[3], A2 = Filter[4];
  const double H1 = Filter[5], HA1 = Filter[6], HA2 = Filter[7];
  V S1, S2, T1, T2, Sum{};
  if constexpr (Lanes == 2) {
    S1 = V{States[0], States[4]};
    S2 = V{States[1], States[5]};
    T1 = V{States[2], States[6]};
    T2 = V{States[3], States[7]};
  } else {
    S1 = States[0], S2 = States[1], T1 = States[2], T2 = States[3];
  }
  for (std::size_t I = 0; I < Frames; ++I, Samples += Channels) {
    V In;
    if constexpr (Lanes == 2)
      In = V{Samples[0], Samples[1]};
    else
      In = Samples[0];
    const V Y = B0 * In + S1;
    S1 = (B1 * In + S2) - A1 * Y;
    S2 = B2 * In - A2 * Y;
    const V Z = Y + T1;
    T1 = (H1 * Y + T2) - HA1 * Z;
    T2 = Y - HA2 * Z;
    Sum += Z * Z;
  }
  if constexpr (Lanes == 2) {
    const double Out[8] = {S1[0], S2[0], T1[0], T2[0], S1[1], S2[1], T1[1], T2[1]};
    for (int I = 0; I < 8; ++I)
      States[I] = Out[I];
    Sums[0] += Sum[0];
    Sums[1] += Sum[1];
  } else {
    States[0] = S1, States[1] = S2, States[2] = T1, States[3] = T2;
    Sums[0] += Sum;
  }
}

void KWeight(const float* Samples, std::size_t Frames, unsigned Channels, const double* Filter,
             double* States, double* Sums) {
  unsigned C = 0;
  for (; C + 2 <= Channels; C += 2)
    WeightChannels<2>(Samples + C, Frames, Channels, Filter, States + 4 * C, Sums + C);
  if (C < Channels)
    WeightChannels<1>(Samples + C, Frames, Channels, Filter, States + 4 * C, Sums + C);
}

} // namespace

} // namespace ampliva::kernels
