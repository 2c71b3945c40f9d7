// The TanHBlock kernel built for AVX-512 F, VL, DQ and BW (see CMakeLists.txt); TanHBlock calls it
// only on a processor that has them.
#include "FastTanHKernel.h"
#include "FastTanHVariants.h"

namespace ampliva {

void TanHBlockAvx512(const float* Args, float* Results, std::size_t Count, float Boost,
                     float Limit) {
  Kernel(Args, Results, Count, Boost, Limit);
}

} // namespace ampliva
