// TanHBlock: TanH over a block of arguments, bit for bit as the scalar TanH, many times faster.
//
// TanH rounds the extended-precision value R of 1 - 2 / (e^(2x) + 1) to single. R lies within
// 2^-60.9 of the true tanh(x) (expl within 1 ulp, then three roundings of at most half an ulp of
// a 64-bit mantissa, the last subtraction exact or a half ulp below 2^-64): DeltaRef below takes
// 2^-58. The block path evaluates tanh in double to a relative 2^-48 or better (DeltaFast takes
// 2^-40) and rounds that to single. When the double value lies farther than DeltaRef + DeltaFast
// from both midpoints between its single and the neighbouring singles, R rounds to the same
// single, and the result is taken. Otherwise, and for arguments below 2^-32 in magnitude (where
// R's absolute error, from the cancellation in its formula, nears the spacing of the singles),
// the scalar TanH decides; zero itself gives +0 as in TanH. Infinite and NaN arguments
// go to the scalar TanH too, which raises for them.
#include "WaveEngine.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The kernels below pass wide vectors only between always-inlined functions of this file.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ampliva {

namespace {

// Eight lanes at a time through GCC's vector extensions (four SSE2 registers on any x86-64, two
// AVX registers in the AVX2 clone): independent halves keep the polynomial's latency hidden.
constexpr std::size_t Lanes = 8;
using VFloat = float __attribute__((vector_size(4 * Lanes)));
using VInt = int32_t __attribute__((vector_size(4 * Lanes)));
using VUInt = uint32_t __attribute__((vector_size(4 * Lanes)));
using VDouble = double __attribute__((vector_size(8 * Lanes)));
using VLong = int64_t __attribute__((vector_size(8 * Lanes)));
using VULong = uint64_t __attribute__((vector_size(8 * Lanes)));

constexpr double DeltaRef = 0x1p-58;
constexpr double DeltaFast = 0x1p-40;
constexpr double SmallArg = 0x1p-32; // below: the scalar TanH
constexpr float Saturated = 10.0f;   // from here on R rounds to +-1.0 (it does from about 9.0109)

// e^y - 1 for 0 <= y <= 20: y = k ln2 + r with |r| <= ln2 / 2, e^r - 1 by its Taylor series to
// r^12 (remainder below 2^-50 relative), summed by Estrin's scheme, then 2^k (e^r - 1) + (2^k - 1).
// For k = 0, r is y itself, so small arguments keep their full relative precision.
[[gnu::always_inline]] inline VDouble ExpM1(const VDouble& Y) {
  constexpr double InvLn2 = 1.4426950408889634074;
  constexpr double Ln2Hi = 0x1.62e42fee00000p-1; // ln2 with trailing zero bits: k * Ln2Hi exact
  constexpr double Ln2Lo = 0x1.a39ef35793c76p-33;
  constexpr double Magic = 0x1.8p52; // adding it rounds to an integer held in the low bits
  const VDouble Shifted = Y * InvLn2 + Magic;
  const VDouble K = Shifted - Magic;
  const VDouble R = (Y - K * Ln2Hi) - K * Ln2Lo;
  // Estrin's scheme: the same sum in four short dependent steps instead of twelve.
  const VDouble R2 = R * R, R4 = R2 * R2, R8 = R4 * R4;
  const VDouble Q0 = 1.0 + R * 0.5, Q1 = 1.0 / 6.0 + R * (1.0 / 24.0);
  const VDouble Q2 = 1.0 / 120.0 + R * (1.0 / 720.0), Q3 = 1.0 / 5040.0 + R * (1.0 / 40320.0);
  const VDouble Q4 = 1.0 / 362880.0 + R * (1.0 / 3628800.0);
  const VDouble Q5 = 1.0 / 39916800.0 + R * (1.0 / 479001600.0);
  const VDouble P = R * ((Q0 + Q1 * R2) + (Q2 + Q3 * R2) * R4 + (Q4 + Q5 * R2) * R8);
  const VULong KBits = std::bit_cast<VULong>(Shifted) - std::bit_cast<uint64_t>(Magic);
  const VDouble Scale = std::bit_cast<VDouble>((KBits + 1023) << 52);
  return Scale * P + (Scale - 1.0);
}

// A single's bits as a signed lane: every mask below is a compare of 32-bit lanes, which both
// SSE2 and AVX2 do natively.
[[gnu::always_inline]] inline VInt Bits(const VFloat& V) {
  return std::bit_cast<VInt>(V);
}

// The singles that TanH gives for the arguments; Pending marks the lanes where the scalar TanH
// has to decide instead. Results go out through references: clang refuses to return a wide
// vector from a function compiled for the SSE2 baseline, even when it is always inlined.
[[gnu::always_inline]] inline void TryTanH(const VFloat& X, VFloat& Out, VInt& Pending) {
  const VInt Magnitude = Bits(X) & 0x7FFFFFFF;
  const VInt SaturatedBits = VInt{} + std::bit_cast<int32_t>(Saturated);
  const VInt Beyond = Magnitude >= SaturatedBits; // infinities and NaN as well
  // Clamped, the exponential stays finite; those lanes take their result below.
  const VInt Clamped = (Magnitude & ~Beyond) | (SaturatedBits & Beyond);
  const VDouble A = __builtin_convertvector(std::bit_cast<VFloat>(Clamped), VDouble);
  const VDouble Em = ExpM1(2.0 * A);
  const VDouble T = Em / (Em + 2.0);

  const VFloat F = __builtin_convertvector(T, VFloat);
  const VInt FBits = Bits(F);
  const VDouble Fd = __builtin_convertvector(F, VDouble);
  const VDouble Up = __builtin_convertvector(std::bit_cast<VFloat>(FBits + 1), VDouble);
  const VDouble Down = __builtin_convertvector(std::bit_cast<VFloat>(FBits - 1), VDouble);
  const VDouble Delta = T * DeltaFast + DeltaRef;
  // The distances beyond Delta to both midpoints, as singles: positive means clear. A distance
  // too small for a single becomes zero and counts as not clear.
  const VFloat Below = __builtin_convertvector(T - 0.5 * (Fd + Down) - Delta, VFloat);
  const VFloat Above = __builtin_convertvector(0.5 * (Fd + Up) - T - Delta, VFloat);
  const VInt SmallBits = VInt{} + std::bit_cast<int32_t>(static_cast<float>(SmallArg));
  const VInt Clear = (Bits(Below) > 0) & (Bits(Above) > 0) & (Magnitude >= SmallBits) & ~Beyond;
  const VInt Saturates = Beyond & (Magnitude < 0x7F800000); // finite ones only
  // TanH(+-0) is +0 (1 - 2 / 2): digital silence needs no scalar call.
  const VInt Zero = Magnitude == 0;
  // Pending lanes hold a NaN, which the caller replaces by TanH's own result.
  Pending = ~(Clear | Saturates | Zero);
  const VInt Result =
      (FBits & Clear) | (std::bit_cast<int32_t>(1.0f) & Saturates) | (0x7FC00000 & Pending);
  Out = std::bit_cast<VFloat>(Result | (Bits(X) & std::bit_cast<int32_t>(0x80000000u) & ~Zero));
}

} // namespace

// The shipped function picks its clone at run time. The tests also build the kernel alone for
// one instruction set under another name, to compare every clone with the others.
#ifdef AMPLIVA_TANH_BLOCK_NAME
void AMPLIVA_TANH_BLOCK_NAME(const float* Args, float* Results, std::size_t Count) {
#else
__attribute__((target_clones("avx512f", "avx2", "default"))) void
TanHBlock(const float* Args, float* Results, std::size_t Count) {
#endif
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
      TryTanH(X, R, Pending);
      AnyPending |= Pending;
      std::memcpy(Out + I, &R, sizeof R);
    }
    if (I < N) {
      VFloat X{};
      std::memcpy(&X, Saved + I, (N - I) * sizeof(float));
      VFloat R;
      VInt Pending;
      TryTanH(X, R, Pending);
      AnyPending |= Pending;
      std::memcpy(Out + I, &R, (N - I) * sizeof(float));
    }
    int32_t Any = 0;
    for (std::size_t L = 0; L < Lanes; ++L)
      Any |= AnyPending[L];
    if (Any != 0)
      for (std::size_t J = 0; J < N; ++J)
        if (std::isnan(Out[J]))
          Out[J] = TanH(Saved[J]);
  }
}

} // namespace ampliva
