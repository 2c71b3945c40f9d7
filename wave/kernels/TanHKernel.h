// The curve kernel, included by the TanH file of each instruction set (TanHBaseline.cpp,
// TanHAvx2.cpp, TanHAvx512.cpp, each built with its own target flags): TanH over a block of
// arguments, bit for bit as the scalar TanH, many times faster. The baseline and AVX2 files run
// the portable kernel below (eight lanes, GCC's vector extensions, their own table look-up); the
// AVX-512 file runs the same algorithm written with its intrinsics, sixteen lanes at a time, and
// takes its constants and its proof from here.
//
// TanH rounds the extended-precision value R of 1 - 2 / (e^(2x) + 1) to single. R lies within
// 2^-60.9 of the true tanh(x) (expl within 1 ulp, then three roundings of at most half an ulp of
// a 64-bit mantissa, the last subtraction exact or a half ulp below 2^-64): DeltaRef below takes
// 2^-58. The block path evaluates t = tanh(a), a = min(|x|, 10), in double to a relative 2^-43.4
// or better (the bound is derived at ExpM1 and at the quotient; DeltaFast takes 2^-40) and rounds
// that to single. When t lies farther than t x DeltaFast + DeltaRef from the midpoint between the
// singles around it, R rounds to the same single, and the result is taken (CheckFar). Otherwise,
// and for arguments below 2^-32 in magnitude (where R's absolute error, from the cancellation in
// its formula, nears the spacing of the singles), the scalar path decides; zero itself gives +0 as
// in TanH. From |x| = 10 on, R rounds to 1 (it does from about 9.0109), and so does tanh(10):
// its double lies 2^-25.2 below the midpoint 1 - 2^-25, far beyond the bound, so clamping the
// argument at 10 keeps the result. Infinite and NaN arguments go to the scalar path, which
// raises for them.
//
// Rounding errors are counted as if every operation rounded on its own; the kernels are compiled
// with contraction into fused multiply-adds, which only removes roundings, so the bounds hold
// with and without it.
//
// The division stays: a reciprocal estimate refined by Newton steps (vrcp14pd, one step on the
// reciprocal, one correction of the quotient: 2^-52 relative) measured 7 % slower on AVX-512 than
// vdivpd, because the kernel is bound by the vector ports, not by the divider.
#pragma once

#include "BlockKernels.h"
#include "WaveEngine.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// The kernel passes wide vectors only between always-inlined functions of this file.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ampliva::kernels {

namespace {

constexpr double DeltaRef = 0x1p-58;
constexpr double DeltaFast = 0x1p-40;
constexpr float SmallArg = 0x1p-32f; // below: the scalar path
constexpr float Clamp = 10.0f;       // arguments from here on are evaluated at 10

// 2^(j / 16) for j = 0..15, each the double nearest to it (relative error below 2^-53).
constexpr double TwoToTheSixteenths[16] = {
    0x1.0000000000000p+0, 0x1.0b5586cf9890fp+0, 0x1.172b83c7d517bp+0, 0x1.2387a6e756238p+0,
    0x1.306fe0a31b715p+0, 0x1.3dea64c123422p+0, 0x1.4bfdad5362a27p+0, 0x1.5ab07dd485429p+0,
    0x1.6a09e667f3bcdp+0, 0x1.7a11473eb0187p+0, 0x1.8ace5422aa0dbp+0, 0x1.9c49182a3f090p+0,
    0x1.ae89f995ad3adp+0, 0x1.c199bdd85529cp+0, 0x1.d5818dcfba487p+0, 0x1.ea4afa2a490dap+0};

// The same entries without their exponent field (it is that of 1), for S below.
struct TSixteenthsMantissas {
  uint64_t Bits[16];
  constexpr TSixteenthsMantissas() : Bits{} {
    for (int J = 0; J < 16; ++J)
      Bits[J] = std::bit_cast<uint64_t>(TwoToTheSixteenths[J]) & ((uint64_t{1} << 52) - 1);
  }
};
constexpr TSixteenthsMantissas SixteenthsMantissas;

// The reduction y = (16m + j) ln2 / 16 + r. K = y x 16 / ln2 rounded to an integer k (below 2^9
// for y <= 20) by adding Magic, whose unit in the last place is 1; Magic carries 1023 x 16 on
// top, so that the low 16 bits of the sum are 16 (m + 1023) + j: j for the table and m + 1023,
// the biased exponent of 2^m, ready for the exponent field.
constexpr double SixteenByLn2 = 23.083120654223414518;
constexpr double Magic = 0x1.8p52 + 1023 * 16;
// ln2 / 16 in two parts: the first with trailing zero bits, so that k x Ln2Hi is exact.
constexpr double Ln2Hi = 0x1.62e42fee00000p-5;
constexpr double Ln2Lo = 0x1.a39ef35793c76p-37;
// The series of e^r - 1 = r + r^2 Q, Q = 1/2 + r/6 + r^2/24 + r^3/120 + r^4/720.
constexpr double C2 = 1.0 / 2, C3 = 1.0 / 6, C4 = 1.0 / 24, C5 = 1.0 / 120, C6 = 1.0 / 720;

// e^y - 1 for 0 <= y <= 20. y = (16m + j) ln2 / 16 + r with |r| <= ln2 / 32 (k = 16m + j is y
// x 16 / ln2 rounded to an integer), so e^y - 1 = S (e^r - 1) + (S - 1) with S = 2^m x 2^(j / 16),
// formed exactly from the table entry's mantissa and the exponent field m + 1023. e^r - 1 is its
// Taylor series to r^6: the remainder is below |r|^7 / 7! x e^|r| < 2^-50.9. Relative to the
// result:
//   - k = 0: r = y exactly, the result is the series itself; truncation 2^-45.5 relative (r^6 /
//     7!), roundings of the series about 2^-51.
//   - k >= 1: y >= ln2 / 32, so e^y / (e^y - 1) <= 46.7. The truncation (2^-50.9 e^y), the table
//     entry (2^-53 e^y), the reduction (r to a relative 2^-52, times S |r| <= 1.03 (e^y - 1))
//     and the four roundings of the sums and the product (2^-53 each, relative to terms at most
//     e^y) stay below 2^-45.4 + 2^-47.4 + 2^-51.9 + 4 x 46.7 x 2^-53 < 2^-44.5 relative.
// So the result is within a relative 2^-44.5 of e^y - 1.
//
// t = E / (E + 2) with E = e^(2a) - 1 to a relative 2^-44.5: E + 2 adds at most that and a
// rounding, the quotient one more rounding: t within 2 x 2^-44.5 + 2 x 2^-53 < 2^-43.4.
//
// CheckFar: the singles split t's binade into cells whose midpoints have the low 29 bits of the
// double's mantissa at 2^28; t minus its own cell's midpoint is exact (same binade). Every other
// midpoint lies at least a quarter of the single spacing away (the one below a binade's lowest
// cell), and the bound stays below that for every t from 2^-32 on (t x 2^-40 + 2^-58 against
// 2^-57 in the lowest binade reached), so the own cell's midpoint is the one to clear.

// Eight lanes at a time through GCC's vector extensions (four SSE2 registers on any x86-64, two
// AVX registers with AVX2): independent lanes keep the latency hidden.
constexpr std::size_t Lanes = 8;
using VFloat = float __attribute__((vector_size(4 * Lanes)));
using VInt = int32_t __attribute__((vector_size(4 * Lanes)));
using VDouble = double __attribute__((vector_size(8 * Lanes)));
using VLong = int64_t __attribute__((vector_size(8 * Lanes)));

// TLookup::Get(J, Entry) sets Entry[l] = SixteenthsMantissas.Bits[J[l]] by the fastest means of
// the instruction set.
template <typename TLookup> [[gnu::always_inline]] inline VDouble ExpM1(const VDouble& Y) {
  const VDouble Shifted = Y * SixteenByLn2 + Magic;
  const VDouble K = Shifted - Magic;
  const VDouble R = (Y - K * Ln2Hi) - K * Ln2Lo; // the first difference is exact
  const VLong KBits = std::bit_cast<VLong>(Shifted);
  VLong Entry;
  TLookup::Get(KBits & 15, Entry);
  const VDouble S = std::bit_cast<VDouble>(((KBits >> 4) << 52) | Entry);
  const VDouble R2 = R * R;
  const VDouble Q = (C2 + R * C3) + R2 * ((C4 + R * C5) + R2 * C6);
  const VDouble P = R + R2 * Q; // e^r - 1
  return S * P + (S - 1.0);     // S - 1 is exact for m = 0
}

// The singles that TanH gives for the arguments X; Pending marks the lanes where the scalar path
// has to decide instead (their Out is meaningless). Results go out through references: clang
// refuses to return a wide vector from a function compiled for the SSE2 baseline, even when it is
// always inlined.
template <typename TLookup>
[[gnu::always_inline]] inline void TryTanH(const VFloat& X, VFloat& Out, VInt& Pending) {
  const VInt Magnitude = std::bit_cast<VInt>(X) & 0x7FFFFFFF;
  const VFloat A = std::bit_cast<VFloat>(Magnitude);
  // NaN compares false: its lane is evaluated at the clamp and left pending below.
  const VFloat Y = 2.0f * (A < Clamp ? A : Clamp); // exact
  const VDouble E = ExpM1<TLookup>(__builtin_convertvector(Y, VDouble));
  const VDouble T = E / (E + 2.0);

  const VLong TBits = std::bit_cast<VLong>(T);
  const VDouble Mid = std::bit_cast<VDouble>((TBits & ~int64_t{0x1FFFFFFF}) | 0x10000000);
  const VDouble Distance = std::bit_cast<VDouble>(std::bit_cast<VLong>(T - Mid) & INT64_MAX);
  const VLong Far = Distance > T * DeltaFast + DeltaRef;
  // From 2^-32 up to the largest finite single; infinities and NaN lie above.
  const VInt Normal = (Magnitude >= std::bit_cast<int32_t>(SmallArg)) & (Magnitude < 0x7F800000);
  const VInt Clear = __builtin_convertvector(Far, VInt) & Normal;
  // TanH(+-0) is +0 (1 - 2 / 2): digital silence needs no scalar call; t is +0 there.
  const VInt Zero = Magnitude == 0;
  Pending = ~(Clear | Zero);
  const VInt FBits = std::bit_cast<VInt>(__builtin_convertvector(T, VFloat));
  Out = std::bit_cast<VFloat>(FBits | (std::bit_cast<VInt>(X) & INT32_MIN & ~Zero));
}

// What a pending lane gives: TPending::Of(X, Boost, Limit).
struct TTanHPending { // TanHBlock: Limit x TanH(Boost x X), raising what TanH raises
  static float Of(float X, float Boost, float Limit) { return TanH(X * Boost) * Limit; }
};
struct TCurvePending { // CurveBlock: the exact curve, raising what it raises
  static float Of(float X, float Boost, float Limit) { return CurveSample(X, Boost, Limit); }
};

// Results[i] = Limit x TanH(Boost x Args[i]), each product rounded to single, the pending lanes by
// TPending in sample order; with Extremes, Min and Max take in the results' extremes. Results may
// be Args: a pending lane keeps its argument in a register.
template <typename TLookup, typename TPending, bool Extremes>
[[gnu::always_inline]] inline void Kernel(const float* Args, float* Results, std::size_t Count,
                                          float Boost, float Limit, float& Min, float& Max) {
  VFloat Low = VFloat{} + Min, High = VFloat{} + Max;
  for (std::size_t I = 0; I < Count; I += Lanes) {
    const std::size_t N = Count - I < Lanes ? Count - I : Lanes;
    VFloat X{};
    if (N == Lanes)
      std::memcpy(&X, Args + I, sizeof X);
    else
      std::memcpy(&X, Args + I, N * sizeof(float));
    VFloat R;
    VInt Pending;
    TryTanH<TLookup>(X * Boost, R, Pending);
    R *= Limit;
    uint64_t Any[Lanes / 2];
    std::memcpy(Any, &Pending, sizeof Any);
    if ((Any[0] | Any[1] | Any[2] | Any[3]) != 0) [[unlikely]]
      for (std::size_t L = 0; L < N; ++L)
        if (Pending[L] != 0)
          R[L] = TPending::Of(X[L], Boost, Limit);
    if (N == Lanes) {
      std::memcpy(Results + I, &R, sizeof R);
      if constexpr (Extremes) {
        Low = R < Low ? R : Low;
        High = R > High ? R : High;
      }
    } else {
      std::memcpy(Results + I, &R, N * sizeof(float));
      if constexpr (Extremes)
        MeasureBlockExact(Results + I, N, Min, Max);
    }
  }
  if constexpr (Extremes)
    for (std::size_t L = 0; L < Lanes; ++L) {
      if (Low[L] < Min)
        Min = Low[L];
      if (High[L] > Max)
        Max = High[L];
    }
}

// The two entries of a kernel set, for an instruction set's table look-up.
template <typename TLookup>
void TanHBlockOf(const float* Args, float* Results, std::size_t Count, float Boost, float Limit) {
  float Unused = 0;
  Kernel<TLookup, TTanHPending, false>(Args, Results, Count, Boost, Limit, Unused, Unused);
}
template <typename TLookup>
void CurveBlockOf(const float* Args, float* Results, std::size_t Count, float Boost, float Limit,
                  float& Min, float& Max) {
  Kernel<TLookup, TCurvePending, true>(Args, Results, Count, Boost, Limit, Min, Max);
}

} // namespace

} // namespace ampliva::kernels
