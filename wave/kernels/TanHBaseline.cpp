// The curve kernels of the baseline set (any x86-64: SSE2), and TanHBlock, which runs the kernel of
// the chosen set.
#include "KernelSets.h"
#include "TanHKernel.h"

namespace ampliva {

namespace kernels {

namespace {

// The table entries one lane at a time.
struct TLookup {
  [[gnu::always_inline]] static void Get(const VLong& J, VLong& Entry) {
    for (std::size_t L = 0; L < Lanes; ++L)
      Entry[L] = static_cast<int64_t>(SixteenthsMantissas.Bits[J[L]]);
  }
};

} // namespace

void TanHBlockBaseline(const float* Args, float* Results, std::size_t Count, float Boost,
                       float Limit) {
  TanHBlockOf<TLookup>(Args, Results, Count, Boost, Limit);
}

void CurveBlockBaseline(const float* Args, float* Results, std::size_t Count, float Boost,
                        float Limit, float& Min, float& Max) {
  CurveBlockOf<TLookup>(Args, Results, Count, Boost, Limit, Min, Max);
}

} // namespace kernels

void TanHBlock(const float* Args, float* Results, std::size_t Count, float Boost, float Limit) {
  kernels::Kernels().TanHBlock(Args, Results, Count, Boost, Limit);
}

} // namespace ampliva
