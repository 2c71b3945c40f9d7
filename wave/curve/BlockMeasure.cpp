// The extremes of a block, over all channels together.
#include "BlockKernels.h"
#include "kernels/Kernels.h"

#include <cmath>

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

void MeasureBlock(const float* Samples, std::size_t Count, float& Min, float& Max) {
  kernels::Kernels().BlockExtremes(Samples, Count, Min, Max);
}

} // namespace ampliva
