// The K-weighting loop of the avx2 set: eight lanes in two registers, loaded eight steps at a time
// by an 8 x 8 transpose.
#include "KernelSets.h"
#include "Transpose.h"
#include "WeightingLoop.h"

#include <immintrin.h>

namespace ampliva::kernels {

namespace {

struct TAvx2 {
  using V = __m256d;
  static constexpr std::size_t Width = 4, Group = 8, Tile = 8;
  [[gnu::always_inline]] static void Load(const float* const* Lane, std::size_t I,
                                          V (&In)[Tile][Group / Width]) {
    __m256 Rows[8];
    for (std::size_t R = 0; R < 8; ++R)
      Rows[R] = _mm256_loadu_ps(Lane[R] + I);
    Transpose8x8(Rows);
    for (std::size_t S = 0; S < Tile; ++S) {
      In[S][0] = _mm256_cvtps_pd(_mm256_castps256_ps128(Rows[S]));
      In[S][1] = _mm256_cvtps_pd(_mm256_extractf128_ps(Rows[S], 1));
    }
  }
};

} // namespace

void KWeightLanesAvx2(const float* X, std::size_t Stride, std::size_t Lanes, std::size_t WarmUp,
                      const uint32_t* Parts, std::size_t Count, const double* Filter,
                      double* Sums) {
  KWeightLanesOf<TAvx2>(X, Stride, Lanes, WarmUp, Parts, Count, Filter, Sums);
}

} // namespace ampliva::kernels
