// The curve kernels of the AVX-512 set (built with -mavx512f -mavx512vl -mavx512dq -mavx512bw):
// the algorithm of TanHKernel.h, with its constants and its proof, written with the set's
// intrinsics sixteen lanes at a time. Against the portable kernel at eight lanes the single-
// precision work is done once for sixteen lanes, the lane masks stay in mask registers, the table
// is two registers picked by one permute, and two groups of sixteen are in flight per turn of the
// loop: together a third faster, the extremes included.
#include "Avx512Intrinsics.h"
#include "KernelSets.h"
#include "TanHKernel.h"

namespace ampliva::kernels {

namespace {

// t = tanh(y / 2) for eight doubled arguments y = 2a, and the lanes where it lies far enough from
// the midpoint between the singles around it (CheckFar in TanHKernel.h).
[[gnu::always_inline]] inline __m512d TanHOfDoubled(__m512d Y, __mmask8& Far) {
  const __m512d Shift = _mm512_set1_pd(Magic);
  const __m512d Shifted = _mm512_fmadd_pd(Y, _mm512_set1_pd(SixteenByLn2), Shift);
  const __m512d K = _mm512_sub_pd(Shifted, Shift);
  const __m512d R =
      _mm512_fnmadd_pd(K, _mm512_set1_pd(Ln2Lo), _mm512_fnmadd_pd(K, _mm512_set1_pd(Ln2Hi), Y));
  // S: the exponent field m + 1023 from the bits of Shifted, the mantissa from the table, whose
  // sixteen entries fill two registers; the permute reads only the low four bits, j.
  const __m512i KBits = _mm512_castpd_si512(Shifted);
  const __m512i Entry =
      _mm512_permutex2var_epi64(_mm512_loadu_si512(SixteenthsMantissas.Bits), KBits,
                                _mm512_loadu_si512(SixteenthsMantissas.Bits + 8));
  const __m512d S = _mm512_castsi512_pd(_mm512_ternarylogic_epi64(
      _mm512_slli_epi64(KBits, 48), _mm512_set1_epi64(~int64_t{0} << 52), Entry, 0xEA)); // a&b|c
  const __m512d R2 = _mm512_mul_pd(R, R);
  const __m512d Q =
      _mm512_fmadd_pd(R2,
                      _mm512_fmadd_pd(R2, _mm512_set1_pd(C6),
                                      _mm512_fmadd_pd(R, _mm512_set1_pd(C5), _mm512_set1_pd(C4))),
                      _mm512_fmadd_pd(R, _mm512_set1_pd(C3), _mm512_set1_pd(C2)));
  const __m512d P = _mm512_fmadd_pd(R2, Q, R);
  const __m512d One = _mm512_set1_pd(1.0);
  const __m512d E = _mm512_fmadd_pd(S, P, _mm512_sub_pd(S, One));
  const __m512d T = _mm512_div_pd(E, _mm512_add_pd(E, _mm512_set1_pd(2.0)));

  const __m512d Mid = _mm512_castsi512_pd(
      _mm512_ternarylogic_epi64(_mm512_castpd_si512(T), _mm512_set1_epi64(~int64_t{0x1FFFFFFF}),
                                _mm512_set1_epi64(0x10000000), 0xEA)); // a&b|c
  const __m512d Distance = _mm512_abs_pd(_mm512_sub_pd(T, Mid));
  Far = _mm512_cmp_pd_mask(Distance,
                           _mm512_fmadd_pd(T, _mm512_set1_pd(DeltaFast), _mm512_set1_pd(DeltaRef)),
                           _CMP_GT_OQ);
  return T;
}

// Limit x TanH(Boost x X) for sixteen samples; Pending marks the lanes the scalar path decides.
[[gnu::always_inline]] inline __m512 TryCurve(__m512 X, __m512 Boost, __m512 Limit,
                                              __mmask16& Pending) {
  const __m512 XB = _mm512_mul_ps(X, Boost);
  const __m512i Magnitude = _mm512_and_si512(_mm512_castps_si512(XB), _mm512_set1_epi32(INT32_MAX));
  // A NaN gives the clamp (the second operand): evaluated there and left pending below.
  const __m512 Clamped = _mm512_min_ps(_mm512_castsi512_ps(Magnitude), _mm512_set1_ps(Clamp));
  const __m512 Y = _mm512_add_ps(Clamped, Clamped); // exact
  __mmask8 FarLow, FarHigh;
  const __m512d TLow = TanHOfDoubled(_mm512_cvtps_pd(_mm512_castps512_ps256(Y)), FarLow);
  const __m512d THigh = TanHOfDoubled(_mm512_cvtps_pd(_mm512_extractf32x8_ps(Y, 1)), FarHigh);
  const __m512 F =
      _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(TLow)), _mm512_cvtpd_ps(THigh), 1);
  // From 2^-32 up to the largest finite single, in one unsigned comparison.
  const __m512i Small = _mm512_set1_epi32(std::bit_cast<int32_t>(SmallArg));
  const __mmask16 Normal = _mm512_cmplt_epu32_mask(
      _mm512_sub_epi32(Magnitude, Small), _mm512_sub_epi32(_mm512_set1_epi32(0x7F800000), Small));
  const __mmask16 NonZero = _mm512_test_epi32_mask(Magnitude, Magnitude);
  Pending = _mm512_kandn(_mm512_kand(_mm512_kunpackb(FarHigh, FarLow), Normal), NonZero);
  // The sign of the argument, but +0 for a zero (whose t is +0).
  const __m512 Signed = _mm512_castsi512_ps(_mm512_mask_ternarylogic_epi32(
      _mm512_castps_si512(F), NonZero, _mm512_castps_si512(XB), _mm512_set1_epi32(INT32_MIN),
      0xF8)); // a|b&c
  return _mm512_mul_ps(Signed, Limit);
}

// The pending lanes of a group, in lane order.
template <typename TPending>
[[gnu::noinline, gnu::cold]] __m512 DecidePending(__m512 X, __m512 Out, __mmask16 Pending,
                                                  float Boost, float Limit) {
  alignas(64) float Args[16], Results[16];
  _mm512_store_ps(Args, X);
  _mm512_store_ps(Results, Out);
  for (unsigned L = 0; L < 16; ++L)
    if ((Pending >> L & 1) != 0)
      Results[L] = TPending::Of(Args[L], Boost, Limit);
  return _mm512_load_ps(Results);
}

template <typename TPending, bool Extremes>
void Run(const float* Args, float* Results, std::size_t Count, float BoostFactor, float LimitFactor,
         float& Min, float& Max) {
  const __m512 Boost = _mm512_set1_ps(BoostFactor), Limit = _mm512_set1_ps(LimitFactor);
  __m512 Low = _mm512_set1_ps(Min), High = _mm512_set1_ps(Max);
  std::size_t I = 0;
  for (; I + 32 <= Count; I += 32) {
    // Both groups are loaded before either is stored: Results may be Args.
    const __m512 X0 = _mm512_loadu_ps(Args + I), X1 = _mm512_loadu_ps(Args + I + 16);
    __mmask16 Pending0, Pending1;
    __m512 Out0 = TryCurve(X0, Boost, Limit, Pending0);
    __m512 Out1 = TryCurve(X1, Boost, Limit, Pending1);
    if (_mm512_kortestz(Pending0, Pending1) == 0) [[unlikely]] {
      Out0 = DecidePending<TPending>(X0, Out0, Pending0, BoostFactor, LimitFactor);
      Out1 = DecidePending<TPending>(X1, Out1, Pending1, BoostFactor, LimitFactor);
    }
    if constexpr (Extremes) {
      Low = _mm512_min_ps(Low, _mm512_min_ps(Out0, Out1));
      High = _mm512_max_ps(High, _mm512_max_ps(Out0, Out1));
    }
    _mm512_storeu_ps(Results + I, Out0);
    _mm512_storeu_ps(Results + I + 16, Out1);
  }
  for (; I < Count; I += 16) {
    const auto Lanes = static_cast<__mmask16>(Count - I >= 16 ? 0xFFFF : (1u << (Count - I)) - 1);
    const __m512 X = _mm512_maskz_loadu_ps(Lanes, Args + I); // zeros beyond: never pending
    __mmask16 Pending;
    __m512 Out = TryCurve(X, Boost, Limit, Pending);
    if (Pending != 0) [[unlikely]]
      Out = DecidePending<TPending>(X, Out, Pending, BoostFactor, LimitFactor);
    if constexpr (Extremes) {
      Low = _mm512_mask_min_ps(Low, Lanes, Low, Out);
      High = _mm512_mask_max_ps(High, Lanes, High, Out);
    }
    _mm512_mask_storeu_ps(Results + I, Lanes, Out);
  }
  if constexpr (Extremes) {
    const float Lowest = _mm512_reduce_min_ps(Low), Highest = _mm512_reduce_max_ps(High);
    if (Lowest < Min)
      Min = Lowest;
    if (Highest > Max)
      Max = Highest;
  }
}

} // namespace

void TanHBlockAvx512(const float* Args, float* Results, std::size_t Count, float Boost,
                     float Limit) {
  float Unused = 0;
  Run<TTanHPending, false>(Args, Results, Count, Boost, Limit, Unused, Unused);
}

void CurveBlockAvx512(const float* Args, float* Results, std::size_t Count, float Boost,
                      float Limit, float& Min, float& Max) {
  Run<TCurvePending, true>(Args, Results, Count, Boost, Limit, Min, Max);
}

} // namespace ampliva::kernels
