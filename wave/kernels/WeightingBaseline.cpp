// The K-weighting loop of the baseline set (SSE2): four lanes in two registers, loaded four steps
// at a time by a 4 x 4 transpose.
#include "KernelSets.h"
#include "WeightingLoop.h"

#include <immintrin.h>

namespace ampliva::kernels {

namespace {

struct TBaseline {
  using V = __m128d;
  static constexpr std::size_t Width = 2, Group = 4, Tile = 4;
  [[gnu::always_inline]] static void Load(const float* const* Lane, std::size_t I,
                                          V (&In)[Tile][Group / Width]) {
    __m128 R0 = _mm_loadu_ps(Lane[0] + I), R1 = _mm_loadu_ps(Lane[1] + I);
    __m128 R2 = _mm_loadu_ps(Lane[2] + I), R3 = _mm_loadu_ps(Lane[3] + I);
    _MM_TRANSPOSE4_PS(R0, R1, R2, R3);
    const __m128 Steps[4] = {R0, R1, R2, R3};
    for (std::size_t S = 0; S < Tile; ++S) {
      In[S][0] = _mm_cvtps_pd(Steps[S]);
      In[S][1] = _mm_cvtps_pd(_mm_movehl_ps(Steps[S], Steps[S]));
    }
  }
};

} // namespace

void KWeightLanesBaseline(const float* X, std::size_t Stride, std::size_t Lanes, std::size_t WarmUp,
                          const uint32_t* Parts, std::size_t Count, const double* Filter,
                          double* Sums) {
  KWeightLanesOf<TBaseline>(X, Stride, Lanes, WarmUp, Parts, Count, Filter, Sums);
}

} // namespace ampliva::kernels
