// The TanHBlock kernel, included by the TanH file of each instruction set (TanHBaseline.cpp,
// TanHAvx2.cpp, TanHAvx512.cpp, each built with its own target flags and giving its own table
// look-up): TanH over a block of arguments, bit for bit as the scalar TanH, many times faster.
//
// TanH rounds the extended-precision value R of 1 - 2 / (e^(2x) + 1) to single. R lies within
// 2^-60.9 of the true tanh(x) (expl within 1 ulp, then three roundings of at most half an ulp of
// a 64-bit mantissa, the last subtraction exact or a half ulp below 2^-64): DeltaRef below takes
// 2^-58. The block path evaluates t = tanh(a), a = |x|, in double to a relative 2^-43.4 or better
// (the bound is derived at ExpM1 and TryTanH; DeltaFast takes 2^-40) and rounds that to single.
// When t lies farther than t x DeltaFast + DeltaRef from the midpoint between the singles around
// it, R rounds to the same single, and the result is taken. Otherwise, and for arguments below
// 2^-32 in magnitude (where R's absolute error, from the cancellation in its formula, nears the
// spacing of the singles), the scalar TanH decides; zero itself gives +0 as in TanH. Infinite
// and NaN arguments go to the scalar TanH too, which raises for them.
//
// Rounding errors are counted as if every operation rounded on its own; the kernels are compiled
// with contraction into fused multiply-adds, which only removes roundings, so the bounds hold
// with and without it.
#pragma once

#include "../WaveEngine.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// The kernel passes wide vectors only between always-inlined functions of this file.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ampliva::kernels {

namespace {

// Eight lanes at a time through GCC's vector extensions (four SSE2 registers on any x86-64, two
// AVX registers with AVX2, one with AVX-512): independent lanes keep the latency hidden.
constexpr std::size_t Lanes = 8;
using VFloat = float __attribute__((vector_size(4 * Lanes)));
using VInt = int32_t __attribute__((vector_size(4 * Lanes)));
using VDouble = double __attribute__((vector_size(8 * Lanes)));
using VLong = int64_t __attribute__((vector_size(8 * Lanes)));

constexpr double DeltaRef = 0x1p-58;
constexpr double DeltaFast = 0x1p-40;
constexpr float SmallArg = 0x1p-32f; // below: the scalar TanH
constexpr float Saturated = 10.0f;   // from here on R rounds to +-1.0 (it does from about 9.0109)

// 2^(j / 16) for j = 0..15, each the double nearest to it (relative error below 2^-53).
constexpr double TwoToTheSixteenths[16] = {
    0x1.0000000000000p+0, 0x1.0b5586cf9890fp+0, 0x1.172b83c7d517bp+0, 0x1.2387a6e756238p+0,
    0x1.306fe0a31b715p+0, 0x1.3dea64c123422p+0, 0x1.4bfdad5362a27p+0, 0x1.5ab07dd485429p+0,
    0x1.6a09e667f3bcdp+0, 0x1.7a11473eb0187p+0, 0x1.8ace5422aa0dbp+0, 0x1.9c49182a3f090p+0,
    0x1.ae89f995ad3adp+0, 0x1.c199bdd85529cp+0, 0x1.d5818dcfba487p+0, 0x1.ea4afa2a490dap+0};

// e^y - 1 for 0 <= y <= 20. y = (16m + j) ln2 / 16 + r with |r| <= ln2 / 32 (k = 16m + j is y
// x 16 / ln2 rounded to an integer, below 2^9), so e^y - 1 = S (e^r - 1) + (S - 1) with
// S = 2^m x 2^(j / 16). e^r - 1 is its Taylor series to r^6: the remainder is below
// |r|^7 / 7! x e^|r| < 2^-50.9. Relative to the result:
//   - k = 0: r = y exactly, the result is the series itself; truncation 2^-45.5 relative (r^6 /
//     7!), roundings of the series about 2^-51.
//   - k >= 1: y >= ln2 / 32, so e^y / (e^y - 1) <= 46.7. The truncation (2^-50.9 e^y), the table
//     entry (2^-53 e^y), the reduction (r to a relative 2^-52, times S |r| <= 1.03 (e^y - 1))
//     and the four roundings of the sums and the product (2^-53 each, relative to terms at most
//     e^y) stay below 2^-45.4 + 2^-47.4 + 2^-51.9 + 4 x 46.7 x 2^-53 < 2^-44.5 relative.
// So the result is within a relative 2^-44.5 of e^y - 1.
// TLookup::Get(J, Entry) sets Entry[l] = TwoToTheSixteenths[J[l]] by the fastest means of the
// instruction set.
template <typename TLookup> [[gnu::always_inline]] inline VDouble ExpM1(const VDouble& Y) {
  constexpr double SixteenByLn2 = 23.083120654223414518;
  // ln2 / 16 in two parts: the first with trailing zero bits, so that k x Ln2Hi is exact.
  constexpr double Ln2Hi = 0x1.62e42fee00000p-5;
  constexpr double Ln2Lo = 0x1.a39ef35793c76p-37;
  constexpr double Magic = 0x1.8p52; // adding it rounds to an integer held in the low bits
  const VDouble Shifted = Y * SixteenByLn2 + Magic;
  const VDouble K = Shifted - Magic;
  const VDouble R = (Y - K * Ln2Hi) - K * Ln2Lo; // the first difference is exact
  const VLong KBits = std::bit_cast<VLong>(Shifted) - std::bit_cast<int64_t>(Magic);
  VDouble Entry;
  TLookup::Get(KBits & 15, Entry);
  // 2^m x 2^(j / 16): m added to the exponent field, exactly.
  const VDouble S = std::bit_cast<VDouble>(std::bit_cast<VLong>(Entry) + ((KBits >> 4) << 52));
  const VDouble R2 = R * R;
  const VDouble Q =
      (1.0 / 2 + R * (1.0 / 6)) + R2 * ((1.0 / 24 + R * (1.0 / 120)) + R2 * (1.0 / 720));
  const VDouble P = R + R2 * Q; // e^r - 1
  return S * P + (S - 1.0);     // S - 1 is exact for m = 0
}

// The singles that TanH gives for the arguments; Pending marks the lanes where the scalar TanH
// has to decide instead. Results go out through references: clang refuses to return a wide
// vector from a function compiled for the SSE2 baseline, even when it is always inlined.
template <typename TLookup>
[[gnu::always_inline]] inline void TryTanH(const VFloat& X, VFloat& Out, VInt& Pending) {
  const VInt Magnitude = std::bit_cast<VInt>(X) & 0x7FFFFFFF;
  const VInt SaturatedBits = VInt{} + std::bit_cast<int32_t>(Saturated);
  const VInt Beyond = Magnitude >= SaturatedBits; // infinities and NaN as well
  // Clamped, the exponential stays finite; those lanes take their result below.
  const VInt Clamped = (Magnitude & ~Beyond) | (SaturatedBits & Beyond);
  const VDouble A = __builtin_convertvector(std::bit_cast<VFloat>(Clamped), VDouble);
  // t = E / (E + 2) with E = e^(2a) - 1 to a relative 2^-44.5: E + 2 adds at most that and a
  // rounding, the quotient one more rounding: t within 2 x 2^-44.5 + 2 x 2^-53 < 2^-43.4.
  const VDouble E = ExpM1<TLookup>(2.0 * A);
  const VDouble T = E / (E + 2.0);

  // The singles split t's binade into cells whose midpoints have the low 29 bits of the double's
  // mantissa at 2^28; t minus its own cell's midpoint is exact (same binade). Every other
  // midpoint lies at least a quarter of the single spacing away (the one below a binade's lowest
  // cell), and the bound stays below that for every t from 2^-32 on (t x 2^-40 + 2^-58 against
  // 2^-57 in the lowest binade reached), so the own cell's midpoint is the one to clear.
  const VLong TBits = std::bit_cast<VLong>(T);
  const VDouble Mid = std::bit_cast<VDouble>((TBits & ~int64_t{0x1FFFFFFF}) | 0x10000000);
  const VDouble Distance = std::bit_cast<VDouble>(std::bit_cast<VLong>(T - Mid) & INT64_MAX);
  const VLong Far = Distance > T * DeltaFast + DeltaRef;
  const VInt Clear = __builtin_convertvector(Far, VInt) &
                     (Magnitude >= std::bit_cast<int32_t>(SmallArg)) & ~Beyond;
  const VInt Saturates = Beyond & (Magnitude < 0x7F800000); // finite ones only
  // TanH(+-0) is +0 (1 - 2 / 2): digital silence needs no scalar call.
  const VInt Zero = Magnitude == 0;
  // Pending lanes hold a NaN, which the caller replaces by TanH's own result.
  Pending = ~(Clear | Saturates | Zero);
  const VInt FBits = std::bit_cast<VInt>(__builtin_convertvector(T, VFloat));
  const VInt Result =
      (FBits & Clear) | (std::bit_cast<int32_t>(1.0f) & Saturates) | (0x7FC00000 & Pending);
  Out = std::bit_cast<VFloat>(
      Result | (std::bit_cast<VInt>(X) & std::bit_cast<int32_t>(0x80000000u) & ~Zero));
}

// Results[i] = Limit x TanH(Boost x Args[i]), each product rounded to single.
template <typename TLookup>
[[gnu::always_inline]] inline void Kernel(const float* Args, float* Results, std::size_t Count,
                                          float Boost, float Limit) {
  // Chunks keep a copy of their arguments for the scalar TanH: Results may be Args.
  constexpr std::size_t Chunk = 32 * Lanes;
  float Saved[Chunk];
  for (std::size_t Start = 0; Start < Count; Start += Chunk) {
    const std::size_t N = Count - Start < Chunk ? Count - Start : Chunk;
    std::memcpy(Saved, Args + Start, N * sizeof(float));
    float* Out = Results + Start;
    VInt AnyPending{};
    std::size_t I = 0;
    for (; I + Lanes <= N; I += Lanes) {
      VFloat X;
      std::memcpy(&X, Saved + I, sizeof X);
      VFloat R;
      VInt Pending;
      TryTanH<TLookup>(X * Boost, R, Pending);
      AnyPending |= Pending;
      R *= Limit; // pending lanes stay NaN
      std::memcpy(Out + I, &R, sizeof R);
    }
    if (I < N) {
      VFloat X{};
      std::memcpy(&X, Saved + I, (N - I) * sizeof(float));
      VFloat R;
      VInt Pending;
      TryTanH<TLookup>(X * Boost, R, Pending);
      AnyPending |= Pending;
      R *= Limit;
      std::memcpy(Out + I, &R, (N - I) * sizeof(float));
    }
    int32_t Any = 0;
    for (std::size_t L = 0; L < Lanes; ++L)
      Any |= AnyPending[L];
    if (Any != 0)
      for (std::size_t J = 0; J < N; ++J)
        if (std::isnan(Out[J]))
          Out[J] = TanH(Saved[J] * Boost) * Limit;
  }
}

} // namespace

} // namespace ampliva::kernels
