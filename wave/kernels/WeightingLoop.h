// The K-weighting loop of the loudness meter, built by each instruction set's file
// (WeightingBaseline.cpp, WeightingAvx2.cpp, WeightingAvx512.cpp) with its own flags and loads.
// A biquad's output waits on the one before it, so one stretch of samples cannot be spread over a
// vector's lanes; stretches far apart in time can, each lane filtering its own: a group of lanes
// runs in lockstep, and a few registers of lanes hide the latency of the recursion. Each
// file's loader turns a tile of steps of the group's lanes from rows (a lane's samples) into
// columns (a step of every lane) by register transposes. With FMA the recursions' multiply-adds
// fuse.
#pragma once

#include "Kernels.h"

#include <algorithm>

namespace ampliva::kernels {

namespace {

// TIsa: V, a vector of Width doubles; Group lanes; Load(Lane, I, In) fills In[s][v] with the
// samples I + s of the lanes v x Width to v x Width + Width - 1, s < Tile.
template <typename TIsa>
void KWeightLanesOf(const float* X, std::size_t Stride, std::size_t Lanes, std::size_t WarmUp,
                    const uint32_t* Parts, std::size_t Count, const double* Filter, double* Sums) {
  using V = typename TIsa::V;
  constexpr std::size_t Width = TIsa::Width, Group = TIsa::Group, Tile = TIsa::Tile;
  constexpr std::size_t Vs = Group / Width;
  std::size_t Steps = WarmUp;
  for (std::size_t P = 0; P < Count; ++P)
    Steps += Parts[P % 10];
  const V B0 = V{} + Filter[0], B1 = V{} + Filter[1], B2 = V{} + Filter[2];
  const V A1 = V{} + Filter[3], A2 = V{} + Filter[4];
  const V H1 = V{} + Filter[5], HA1 = V{} + Filter[6], HA2 = V{} + Filter[7];
  for (std::size_t First = 0; First < Lanes; First += Group) {
    // A group's lanes past the last run the last one again, and count nowhere.
    const float* Lane[Group];
    for (std::size_t G = 0; G < Group; ++G)
      Lane[G] = X + std::min(First + G, Lanes - 1) * Stride - WarmUp;
    V S1[Vs] = {}, S2[Vs] = {}, T1[Vs] = {}, T2[Vs] = {}, Acc[Vs] = {};
    // The step after which the warm-up, then each part, ends; Counted: the parts done.
    bool Warm = WarmUp == 0;
    std::size_t End = Warm ? Parts[0] : WarmUp, Counted = 0;
    for (std::size_t I = 0; I < Steps; I += Tile) {
      V In[Tile][Vs];
      TIsa::Load(Lane, I, In);
      const std::size_t Count = std::min(Tile, Steps - I);
      for (std::size_t S = 0; S < Count; ++S) {
        for (std::size_t K = 0; K < Vs; ++K) {
          const V Y = B0 * In[S][K] + S1[K];
          S1[K] = (B1 * In[S][K] + S2[K]) - A1 * Y;
          S2[K] = B2 * In[S][K] - A2 * Y;
          const V Z = Y + T1[K];
          T1[K] = (H1 * Y + T2[K]) - HA1 * Z;
          T2[K] = Y - HA2 * Z;
          Acc[K] += Z * Z;
        }
        if (I + S + 1 != End)
          continue;
        if (Warm) {
          for (std::size_t K = 0; K < Vs; ++K)
            for (std::size_t L = 0; L < Width && First + K * Width + L < Lanes; ++L)
              Sums[Counted * Lanes + First + K * Width + L] = Acc[K][L];
          ++Counted;
        }
        Warm = true;
        for (std::size_t K = 0; K < Vs; ++K)
          Acc[K] = V{};
        End += Parts[Counted % 10];
      }
    }
  }
}

} // namespace

} // namespace ampliva::kernels
