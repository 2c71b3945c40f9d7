// The curve kernels of the AVX2 set (built with -mavx2 -mfma).
#include "KernelSets.h"
#include "TanHKernel.h"

#include <immintrin.h>

namespace ampliva::kernels {

namespace {

// The table entries by two gathers of four.
struct TLookup {
  [[gnu::always_inline]] static void Get(const VLong& J, VLong& Entry) {
    __m256i Index[2];
    std::memcpy(Index, &J, sizeof Index);
    const auto* Table = reinterpret_cast<const long long*>(SixteenthsMantissas.Bits);
    const __m256i Low = _mm256_i64gather_epi64(Table, Index[0], 8);
    const __m256i High = _mm256_i64gather_epi64(Table, Index[1], 8);
    std::memcpy(&Entry, &Low, sizeof Low);
    std::memcpy(reinterpret_cast<char*>(&Entry) + sizeof Low, &High, sizeof High);
  }
};

} // namespace

void TanHBlockAvx2(const float* Args, float* Results, std::size_t Count, float Boost, float Limit) {
  TanHBlockOf<TLookup>(Args, Results, Count, Boost, Limit);
}

void CurveBlockAvx2(const float* Args, float* Results, std::size_t Count, float Boost, float Limit,
                    float& Min, float& Max) {
  CurveBlockOf<TLookup>(Args, Results, Count, Boost, Limit, Min, Max);
}

} // namespace ampliva::kernels
