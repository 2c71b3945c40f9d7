// TanHBlock: picks the kernel of FastTanHKernel.h built for the best instruction set this
// processor has. This file builds the baseline (SSE2) one.
#include "FastTanHKernel.h"
#include "FastTanHVariants.h"

namespace ampliva {

void TanHBlockBaseline(const float* Args, float* Results, std::size_t Count, float Boost,
                       float Limit) {
  Kernel(Args, Results, Count, Boost, Limit);
}

void TanHBlock(const float* Args, float* Results, std::size_t Count, float Boost, float Limit) {
  if (RunsAvx512Kernel())
    TanHBlockAvx512(Args, Results, Count, Boost, Limit);
  else if (RunsAvx2Kernel())
    TanHBlockAvx2(Args, Results, Count, Boost, Limit);
  else
    TanHBlockBaseline(Args, Results, Count, Boost, Limit);
}

} // namespace ampliva
