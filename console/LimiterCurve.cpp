// The limiter curve of the boost pass, exact and fast.
#include "BlockKernels.h"
#include "Passes.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace ampliva {

float CurveSample(float X, float Boost, float Limit) {
  const float Argument = StoreSingle(static_cast<long double>(Boost) * X);
  return StoreSingle(static_cast<long double>(TanH(Argument)) * Limit);
}

TLimiterCurve::TLimiterCurve(float Boost, float Limit, const TExtWaveFile& Input)
    : Boost_(Boost), Limit_(Limit) {
  // Integer input of up to 16 significant bits: a table of every code.
  const auto Layout = LayoutOf(Input);
  if (!Layout || Layout->IsFloat() || Layout->ValidBits() > 16)
    return;
  const auto Codes = static_cast<uint32_t>(Layout->Codes());
  Inputs_.resize(Codes);
  for (uint32_t I = 0; I < Codes; ++I) {
    const int32_t Code = static_cast<int32_t>(I) - static_cast<int32_t>(Codes / 2);
    Inputs_[I] = Layout->Decode(Layout->WordOfCode(Code));
  }
  Outputs_ = Inputs_;
  ApplyComputed(Outputs_.data(), Outputs_.size());
  Half_ = static_cast<float>(Codes / 2);
}

namespace {

// Whether any product Boost x sample is not finite.
__attribute__((target_clones("avx2", "default"))) bool
AnyProductNotFinite(const float* Samples, std::size_t Count, float Boost) {
  uint32_t Overflows = 0;
  for (std::size_t I = 0; I < Count; ++I)
    Overflows |= (std::bit_cast<uint32_t>(Boost * Samples[I]) & 0x7F800000u) == 0x7F800000u;
  return Overflows != 0;
}

} // namespace

void TLimiterCurve::ApplyComputed(float* Samples, std::size_t Count) const {
  // Products of two singles are exact in long double, so one rounding of the product equals
  // the single-precision product. Only a product that does not stay finite needs the exact
  // path, which raises for the first such sample.
  if (AnyProductNotFinite(Samples, Count, Boost_))
    for (std::size_t I = 0; I < Count; ++I)
      if (!std::isfinite(Boost_ * Samples[I]))
        CurveSample(Samples[I], Boost_, Limit_); // raises for this sample
  TanHBlock(Samples, Samples, Count, Boost_, Limit_);
}

// A decoded sample is (c + 1/2) / 2^(v - 1), so x * 2^(v - 1) + 2^(v - 1) is exact and truncates
// to the index of c. A sample off that grid (container bits below the significant ones, or any
// other value) finds another input in the table and is computed; positions out of range look at
// entry 0, whose input cannot be such a sample either.
void TLimiterCurve::Apply(float* Samples, std::size_t Count) const {
  if (Inputs_.empty()) {
    ApplyComputed(Samples, Count);
    return;
  }
  std::size_t I = __builtin_cpu_supports("avx2") ? ApplyTableAvx2(Samples, Count) : 0;
  const auto Last = static_cast<float>(Inputs_.size() - 1);
  for (; I < Count; ++I) {
    const float X = Samples[I];
    const float Position = X * Half_ + Half_;
    const auto Index = Position >= 0 && Position <= Last ? static_cast<uint32_t>(Position) : 0u;
    if (std::bit_cast<uint32_t>(Inputs_[Index]) == std::bit_cast<uint32_t>(X))
      Samples[I] = Outputs_[Index];
    else
      ApplyComputed(Samples + I, 1);
  }
}

// The table's input needs no load here: code c = index - 2^(v - 1) decodes to
// (2c + 1) / 2^v, which the lane rebuilds exactly and compares with the sample.
std::size_t TLimiterCurve::ApplyTableAvx2(float* Samples, std::size_t Count) const {
  const __m256 Half = _mm256_set1_ps(Half_);
  const __m256 Last = _mm256_set1_ps(static_cast<float>(Inputs_.size() - 1));
  const __m256 Step = _mm256_set1_ps(0.5f / Half_); // 2^-v
  const __m256i Codes = _mm256_set1_epi32(static_cast<int32_t>(Inputs_.size()));
  const __m256i One = _mm256_set1_epi32(1);
  const __m256 Zero = _mm256_setzero_ps();
  std::size_t I = 0;
  for (; I + 8 <= Count; I += 8) {
    const __m256 X = _mm256_loadu_ps(Samples + I);
    const __m256 Position = _mm256_add_ps(_mm256_mul_ps(X, Half), Half);
    const __m256 Inside = _mm256_and_ps(_mm256_cmp_ps(Position, Zero, _CMP_GE_OQ),
                                        _mm256_cmp_ps(Position, Last, _CMP_LE_OQ));
    const __m256i Index = _mm256_cvttps_epi32(_mm256_and_ps(Position, Inside));
    // 2c + 1 = 2 index - 2^v + 1
    const __m256i Odd =
        _mm256_add_epi32(_mm256_sub_epi32(_mm256_add_epi32(Index, Index), Codes), One);
    const __m256 Grid = _mm256_mul_ps(_mm256_cvtepi32_ps(Odd), Step);
    const __m256i Found = _mm256_cmpeq_epi32(_mm256_castps_si256(Grid), _mm256_castps_si256(X));
    const __m256 Out = _mm256_i32gather_ps(Outputs_.data(), Index, 4);
    _mm256_storeu_ps(Samples + I, _mm256_blendv_ps(X, Out, _mm256_castsi256_ps(Found)));
    const int Hits = _mm256_movemask_ps(_mm256_castsi256_ps(Found));
    if (Hits != 0xFF)
      for (int L = 0; L < 8; ++L)
        if ((Hits >> L & 1) == 0)
          ApplyComputed(Samples + I + L, 1);
  }
  return I;
}

} // namespace ampliva
