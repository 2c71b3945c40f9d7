// The 8 x 8 transpose of single-precision rows in AVX registers, for the files of the sets that
// have AVX (built with their own flags).
#pragma once

#include <immintrin.h>

namespace ampliva::kernels {

namespace {

// Rows[r][c] becomes Rows[c][r].
[[gnu::always_inline]] inline void Transpose8x8(__m256 (&Rows)[8]) {
  __m256 T[8], U[8];
  for (int I = 0; I < 8; I += 2) {
    T[I] = _mm256_unpacklo_ps(Rows[I], Rows[I + 1]);
    T[I + 1] = _mm256_unpackhi_ps(Rows[I], Rows[I + 1]);
  }
  for (int I = 0; I < 8; I += 4) {
    U[I] = _mm256_shuffle_ps(T[I], T[I + 2], 0x44);
    U[I + 1] = _mm256_shuffle_ps(T[I], T[I + 2], 0xEE);
    U[I + 2] = _mm256_shuffle_ps(T[I + 1], T[I + 3], 0x44);
    U[I + 3] = _mm256_shuffle_ps(T[I + 1], T[I + 3], 0xEE);
  }
  for (int I = 0; I < 4; ++I) {
    Rows[I] = _mm256_permute2f128_ps(U[I], U[I + 4], 0x20);
    Rows[I + 4] = _mm256_permute2f128_ps(U[I], U[I + 4], 0x31);
  }
}

} // namespace

} // namespace ampliva::kernels
