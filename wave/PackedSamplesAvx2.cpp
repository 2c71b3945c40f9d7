// The AVX2 sample conversions (built with -mavx2). The arithmetic is that of the portable loops:
// decode X = word << (32 - b), then float(X + 2^(31 - b)) x 2^-31; encode T = x x 2^31 truncated,
// the word its top b bits.
#include "PackedSamplesAvx2.h"

#include <immintrin.h>

namespace ampliva::detail {

namespace {

// Eight samples of B bytes as left-justified 32-bit words: X = word << (32 - 8 B).
template <unsigned B> __m256i LoadLeftJustified(const uint8_t* Src) {
  if constexpr (B == 2) {
    return _mm256_slli_epi32(
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Src))), 16);
  } else {
    // Four samples in each 128-bit lane (16 bytes loaded, 12 used), their bytes moved to the top
    // three of each word, the lowest zero.
    const __m256i Words = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(Src + 12),
                                              reinterpret_cast<const __m128i*>(Src));
    const __m256i Spread = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11,
                                            -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    return _mm256_shuffle_epi8(Words, Spread);
  }
}

template <unsigned B> std::size_t Decode(const uint8_t* Src, float* Dst, std::size_t Count) {
  const __m256i Half = _mm256_set1_epi32(int32_t{1} << (31 - 8 * B));
  const __m256 Scale = _mm256_set1_ps(0x1p-31f);
  // Loads of 16 bytes: every group stops 4 bytes short of the end of the samples.
  std::size_t I = 0;
  for (; (I + 8) * B + 4 <= Count * B; I += 8) {
    const __m256i X = LoadLeftJustified<B>(Src + I * B);
    _mm256_storeu_ps(Dst + I, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(X, Half)), Scale));
  }
  return I;
}

template <unsigned B> std::size_t Encode(const float* Src, uint8_t* Dst, std::size_t Count) {
  const __m256 Scale = _mm256_set1_ps(2147483648.0f);
  std::size_t I = 0;
  // Each group stores 16 bytes per half, 4 beyond its 12 for 24 bits: stop before the end.
  for (; (I + 8) * B + 4 <= Count * B; I += 8) {
    const __m256i T = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_loadu_ps(Src + I), Scale));
    if constexpr (B == 2) {
      const __m256i Codes = _mm256_srai_epi32(T, 16);
      const __m256i Packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(Codes, Codes), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I * 2), _mm256_castsi256_si128(Packed));
    } else {
      const __m256i Gather =
          _mm256_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1, 1, 2, 3, 5, 6,
                           7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
      const __m256i Packed = _mm256_shuffle_epi8(T, Gather);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I * 3), _mm256_castsi256_si128(Packed));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I * 3 + 12),
                       _mm256_extracti128_si256(Packed, 1));
    }
  }
  return I;
}

} // namespace

std::size_t DecodeFilledAvx2(unsigned BytesPerSample, const uint8_t* Src, float* Dst,
                             std::size_t Count) {
  return BytesPerSample == 2   ? Decode<2>(Src, Dst, Count)
         : BytesPerSample == 3 ? Decode<3>(Src, Dst, Count)
                               : 0;
}

std::size_t EncodeFilledAvx2(unsigned BytesPerSample, const float* Src, uint8_t* Dst,
                             std::size_t Count) {
  return BytesPerSample == 2   ? Encode<2>(Src, Dst, Count)
         : BytesPerSample == 3 ? Encode<3>(Src, Dst, Count)
                               : 0;
}

} // namespace ampliva::detail
