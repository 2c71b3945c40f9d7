// The loops of the AVX2 set (built with -mavx2): the portable loops compiled for AVX2, started by
// intrinsics where the vectoriser finds no good code. Each intrinsic loop gives bit for bit what
// the portable loop after it gives, handles whole groups of eight, never touches a byte beyond
// either buffer, and returns how many samples it did.
#include "BlockLoops.h"
#include "KernelSets.h"

#include <immintrin.h>

namespace ampliva::kernels {

namespace {

// Eight samples of B bytes (2 or 3) as left-justified 32-bit words: X = word << (32 - 8 B).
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

// The low bytes of the eight words in W (2, 3 or 4 of each), packed and stored at Out.
template <unsigned OutB> void StorePacked(uint8_t* Out, __m256i W) {
  if constexpr (OutB == 2) {
    const __m256i Packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(W, W), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), _mm256_castsi256_si128(Packed));
  } else if constexpr (OutB == 3) {
    const __m256i Bytes3 = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i Packed = _mm256_shuffle_epi8(W, Bytes3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), _mm256_castsi256_si128(Packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 12), _mm256_extracti128_si256(Packed, 1));
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out), W);
  }
}

// Whole groups of eight whose stores of 16 bytes (3-byte samples: 12 used) stay inside the
// Count x B bytes of the samples.
template <unsigned B> bool GroupFits(std::size_t I, std::size_t Count) {
  return (I + 8) * B + (B == 3 ? 4 : 0) <= Count * B;
}

struct TAvx2Prefix {
  // The extremes of the left-justified words of 24-bit samples; wider ones vectorise as they are.
  template <unsigned B>
  static std::size_t Extremes(const uint8_t* Src, std::size_t N, int32_t& Lo, int32_t& Hi) {
    if constexpr (B != 3) {
      return 0;
    } else {
      __m256i Low = _mm256_set1_epi32(Lo), High = _mm256_set1_epi32(Hi);
      std::size_t I = 0;
      for (; (I + 8) * 3 + 4 <= N * 3; I += 8) { // loads of 16 bytes: 4 short of the end
        const __m256i X = LoadLeftJustified<3>(Src + I * 3);
        Low = _mm256_min_epi32(Low, X);
        High = _mm256_max_epi32(High, X);
      }
      alignas(32) int32_t L[8], H[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(L), Low);
      _mm256_store_si256(reinterpret_cast<__m256i*>(H), High);
      for (int K = 0; K < 8; ++K) {
        Lo = std::min(Lo, L[K]);
        Hi = std::max(Hi, H[K]);
      }
      return I;
    }
  }

  // X + 2^(31 - 8B), to float, times 2^-31: TFilledCodes<B>::Decode.
  template <unsigned B> static std::size_t Decode(const uint8_t* Src, float* Dst, std::size_t N) {
    if constexpr (B != 2 && B != 3) {
      return 0;
    } else {
      const __m256i Half = _mm256_set1_epi32(int32_t{1} << (31 - 8 * B));
      const __m256 Scale = _mm256_set1_ps(0x1p-31f);
      std::size_t I = 0;
      for (; (I + 8) * B + 4 <= N * B; I += 8) { // loads of 16 bytes: 4 short of the end
        const __m256i X = LoadLeftJustified<B>(Src + I * B);
        _mm256_storeu_ps(Dst + I,
                         _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(X, Half)), Scale));
      }
      return I;
    }
  }

  // T = x x 2^31 truncated, its top 8B bits: TFilledCodes<B>::EncodeInRange.
  template <unsigned B> static std::size_t Encode(const float* Src, uint8_t* Dst, std::size_t N) {
    if constexpr (B != 2 && B != 3) {
      return 0;
    } else {
      const __m256 Scale = _mm256_set1_ps(2147483648.0f);
      std::size_t I = 0;
      for (; (I + 8) * B + 4 <= N * B; I += 8) { // stores of 16 bytes: 4 beyond 12 for 24 bits
        const __m256i T = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_loadu_ps(Src + I), Scale));
        if constexpr (B == 2) {
          const __m256i Codes = _mm256_srai_epi32(T, 16);
          const __m256i Packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(Codes, Codes), 0x08);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I * 2), _mm256_castsi256_si128(Packed));
        } else {
          const __m256i Top3 =
              _mm256_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1, 1, 2, 3, 5,
                               6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
          const __m256i Packed = _mm256_shuffle_epi8(T, Top3);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I * 3), _mm256_castsi256_si128(Packed));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I * 3 + 12),
                           _mm256_extracti128_si256(Packed, 1));
        }
      }
      return I;
    }
  }

  // 16-bit codes index the words (gathered); the extremes are kept as codes.
  template <unsigned B, unsigned OutB>
  static std::size_t Map(const uint8_t* In, uint8_t* Out, std::size_t Count, const uint32_t* Words,
                         uint32_t& Low, uint32_t& High) {
    if constexpr (B != 2 || OutB == 1) {
      return 0;
    } else {
      const int* Centre = reinterpret_cast<const int*>(Words + TFilledCodes<2>::IndexBias);
      __m256i Lo = _mm256_set1_epi32(INT32_MAX), Hi = _mm256_set1_epi32(INT32_MIN);
      std::size_t I = 0;
      for (; GroupFits<OutB>(I, Count); I += 8) {
        const __m256i Codes =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 2 * I)));
        Lo = _mm256_min_epi32(Lo, Codes);
        Hi = _mm256_max_epi32(Hi, Codes);
        StorePacked<OutB>(Out + OutB * I, _mm256_i32gather_epi32(Centre, Codes, 4));
      }
      if (I != 0) {
        alignas(32) int32_t L[8], H[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(L), Lo);
        _mm256_store_si256(reinterpret_cast<__m256i*>(H), Hi);
        for (int K = 0; K < 8; ++K) {
          Low = std::min(Low, static_cast<uint32_t>(L[K]) + TFilledCodes<2>::IndexBias);
          High = std::max(High, static_cast<uint32_t>(H[K]) + TFilledCodes<2>::IndexBias);
        }
      }
      return I;
    }
  }

  // The table's input needs no load here: code c = index - 2^(v - 1) decodes to (2c + 1) / 2^v,
  // which the lane rebuilds exactly and compares with the sample.
  static std::size_t CodeTable(float* Samples, std::size_t Count, const TCodeTable& Table,
                               TOffTable OffTable, const void* Context) {
    const __m256 Half = _mm256_set1_ps(Table.Half);
    const __m256 Last = _mm256_set1_ps(static_cast<float>(Table.Codes - 1));
    const __m256 Step = _mm256_set1_ps(0.5f / Table.Half); // 2^-v
    const __m256i Codes = _mm256_set1_epi32(static_cast<int32_t>(Table.Codes));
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
      const __m256 Out = _mm256_i32gather_ps(Table.Outputs, Index, 4);
      _mm256_storeu_ps(Samples + I, _mm256_blendv_ps(X, Out, _mm256_castsi256_ps(Found)));
      const int Hits = _mm256_movemask_ps(_mm256_castsi256_ps(Found));
      if (Hits != 0xFF)
        for (int L = 0; L < 8; ++L)
          if ((Hits >> L & 1) == 0)
            OffTable(Context, Samples + I + L);
    }
    return I;
  }
};

} // namespace

TKernelSet Avx2Loops() {
  return LoopSet<TAvx2Prefix>("avx2");
}

} // namespace ampliva::kernels
