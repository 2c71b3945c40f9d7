// The TanH kernel of the AVX2 set (built with -mavx2 -mfma).
#include "KernelSets.h"
#include "TanHKernel.h"

#include <immintrin.h>

namespace ampliva::kernels {

namespace {

// The table entries by two gathers of four.
struct TLookup {
  [[gnu::always_inline]] static void Get(const VLong& J, VDouble& Entry) {
    __m256i Index[2];
    std::memcpy(Index, &J, sizeof Index);
    const __m256d Low = _mm256_i64gather_pd(TwoToTheSixteenths, Index[0], 8);
    const __m256d High = _mm256_i64gather_pd(TwoToTheSixteenths, Index[1], 8);
    std::memcpy(&Entry, &Low, sizeof Low);
    std::memcpy(reinterpret_cast<char*>(&Entry) + sizeof Low, &High, sizeof High);
  }
};

} // namespace

void TanHBlockAvx2(const float* Args, float* Results, std::size_t Count, float Boost, float Limit) {
  Kernel<TLookup>(Args, Results, Count, Boost, Limit);
}

} // namespace ampliva::kernels
