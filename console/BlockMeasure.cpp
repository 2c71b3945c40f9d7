// The extremes of a block, over all channels together.
#include "BlockKernels.h"
#include "WaveErrors.h"

#include <cmath>
#include <cstring>

namespace ampliva {

void MeasureBlockExact(const float* Samples, std::size_t Count, float& Min, float& Max) {
  for (std::size_t I = 0; I < Count; ++I) {
    const float Sample = Samples[I];
    if (std::isnan(Sample))
      throw EInvalidOp(); // a NaN cannot be ordered
    if (Sample < Min)
      Min = Sample;
    if (Sample > Max)
      Max = Sample;
  }
}

namespace {
constexpr std::size_t Lanes = 8;
using VFloat = float __attribute__((vector_size(4 * Lanes)));
using VInt = int32_t __attribute__((vector_size(4 * Lanes)));
} // namespace

__attribute__((target_clones("avx2", "default"))) void
MeasureBlock(const float* Samples, std::size_t Count, float& Min, float& Max) {
  VFloat Low = VFloat{} + Min, High = VFloat{} + Max;
  VInt Unordered{};
  std::size_t I = 0;
  for (; I + Lanes <= Count; I += Lanes) {
    VFloat X;
    std::memcpy(&X, Samples + I, sizeof X);
    Unordered |= X != X;
    Low = X < Low ? X : Low;
    High = X > High ? X : High;
  }
  for (std::size_t L = 0; L < Lanes; ++L)
    Unordered[0] |= Unordered[L];
  if (Unordered[0] != 0)
    throw EInvalidOp();
  for (std::size_t L = 0; L < Lanes; ++L) {
    if (Low[L] < Min)
      Min = Low[L];
    if (High[L] > Max)
      Max = High[L];
  }
  MeasureBlockExact(Samples + I, Count - I, Min, Max);
}

} // namespace ampliva
