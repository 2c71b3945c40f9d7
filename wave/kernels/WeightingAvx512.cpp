// The K-weighting loop of the avx512 set: sixteen lanes in two registers, loaded eight steps at a
// time by two 8 x 8 transposes.
#include "Avx512Intrinsics.h"
#include "KernelSets.h"
#include "Transpose.h"
#include "WeightingLoop.h"

namespace ampliva::kernels {

namespace {

struct TAvx512 {
  using V = __m512d;
  static constexpr std::size_t Width = 8, Group = 16, Tile = 8;
  [[gnu::always_inline]] static void Load(const float* const* Lane, std::size_t I,
                                          V (&In)[Tile][Group / Width]) {
    for (std::size_t Half = 0; Half < 2; ++Half) {
      __m256 Rows[8];
      for (std::size_t R = 0; R < 8; ++R)
        Rows[R] = _mm256_loadu_ps(Lane[8 * Half + R] + I);
      Transpose8x8(Rows);
      for (std::size_t S = 0; S < Tile; ++S)
        In[S][Half] = _mm512_cvtps_pd(Rows[S]);
    }
  }
};

} // namespace

void KWeightLanesAvx512(const float* X, std::size_t Stride, std::size_t Lanes, std::size_t WarmUp,
                        const uint32_t* Parts, std::size_t Count, const double* Filter,
                        double* Sums) {
  KWeightLanesOf<TAvx512>(X, Stride, Lanes, WarmUp, Parts, Count, Filter, Sums);
}

} // namespace ampliva::kernels
