// The loops of the AVX-512 set (built with -mavx512f -mavx512vl -mavx512dq -mavx512bw): the
// portable loops compiled for AVX-512, started by intrinsics sixteen samples at a time where the
// vectoriser finds no good code. Each intrinsic loop gives bit for bit what the portable loop after
// it gives, handles whole groups of sixteen, touches no byte beyond either buffer (the stored
// bytes are loaded and stored under byte masks) and returns how many samples it did.
#include "Avx512Intrinsics.h"
#include "BlockLoops.h"
#include "KernelSets.h"

namespace ampliva::kernels {

namespace {

// The byte mask of the first N bytes of a register.
constexpr __mmask64 FirstBytes(unsigned N) {
  return N >= 64 ? ~__mmask64{0} : (__mmask64{1} << N) - 1;
}

// Sixteen samples of B bytes (2 or 3) as left-justified 32-bit words: X = word << (32 - 8 B).
template <unsigned B> __m512i LoadLeftJustified(const uint8_t* Src) {
  if constexpr (B == 2) {
    const __m256i Words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Src));
    return _mm512_slli_epi32(_mm512_cvtepi16_epi32(Words), 16);
  } else {
    // The 48 bytes, twelve to each 128-bit lane (dwords 3L..3L+2), then each sample's bytes to
    // the top three of its word within the lane, the lowest byte zero.
    const __m512i Bytes = _mm512_maskz_loadu_epi8(FirstBytes(48), Src);
    const __m512i Lanes = _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0), Bytes);
    const __m512i Spread =
        _mm512_broadcast_i32x4(_mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11));
    return _mm512_shuffle_epi8(Lanes, Spread);
  }
}

// The low OutB bytes (2, 3 or 4) of the sixteen words in W, packed and stored at Out.
template <unsigned OutB> void StorePacked(uint8_t* Out, __m512i W) {
  if constexpr (OutB == 2) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out), _mm512_cvtepi32_epi16(W));
  } else if constexpr (OutB == 3) {
    // Each lane's twelve bytes to its bottom, then the lanes' twelve-byte groups together.
    const __m512i Bytes3 = _mm512_broadcast_i32x4(
        _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m512i Packed = _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 3, 7, 11, 15),
        _mm512_shuffle_epi8(W, Bytes3));
    _mm512_mask_storeu_epi8(Out, FirstBytes(48), Packed);
  } else {
    _mm512_storeu_si512(Out, W);
  }
}

struct TAvx512Prefix {
  // The extremes of the left-justified words of 24-bit samples; wider ones vectorise as they are.
  template <unsigned B>
  static std::size_t Extremes(const uint8_t* Src, std::size_t N, int32_t& Lo, int32_t& Hi) {
    if constexpr (B != 3) {
      return 0;
    } else {
      __m512i Low = _mm512_set1_epi32(Lo), High = _mm512_set1_epi32(Hi);
      std::size_t I = 0;
      for (; I + 16 <= N; I += 16) {
        const __m512i X = LoadLeftJustified<3>(Src + I * 3);
        Low = _mm512_min_epi32(Low, X);
        High = _mm512_max_epi32(High, X);
      }
      Lo = std::min(Lo, _mm512_reduce_min_epi32(Low));
      Hi = std::max(Hi, _mm512_reduce_max_epi32(High));
      return I;
    }
  }

  // X + 2^(31 - 8B), to float, times 2^-31: TFilledCodes<B>::Decode.
  template <unsigned B> static std::size_t Decode(const uint8_t* Src, float* Dst, std::size_t N) {
    if constexpr (B != 2 && B != 3) {
      return 0;
    } else {
      const __m512i Half = _mm512_set1_epi32(int32_t{1} << (31 - 8 * B));
      const __m512 Scale = _mm512_set1_ps(0x1p-31f);
      std::size_t I = 0;
      for (; I + 16 <= N; I += 16) {
        const __m512i X = LoadLeftJustified<B>(Src + I * B);
        _mm512_storeu_ps(Dst + I,
                         _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_add_epi32(X, Half)), Scale));
      }
      return I;
    }
  }

  // T = x x 2^31 truncated, its top 8B bits: TFilledCodes<B>::EncodeInRange.
  template <unsigned B> static std::size_t Encode(const float* Src, uint8_t* Dst, std::size_t N) {
    if constexpr (B != 2 && B != 3) {
      return 0;
    } else {
      const __m512 Scale = _mm512_set1_ps(2147483648.0f);
      std::size_t I = 0;
      for (; I + 16 <= N; I += 16) {
        const __m512i T = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_loadu_ps(Src + I), Scale));
        StorePacked<B>(Dst + I * B, _mm512_srai_epi32(T, 32 - 8 * B));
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
      const void* Centre = Words + TFilledCodes<2>::IndexBias;
      __m512i Lo = _mm512_set1_epi32(INT32_MAX), Hi = _mm512_set1_epi32(INT32_MIN);
      std::size_t I = 0;
      for (; I + 16 <= Count; I += 16) {
        const __m512i Codes =
            _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(In + 2 * I)));
        Lo = _mm512_min_epi32(Lo, Codes);
        Hi = _mm512_max_epi32(Hi, Codes);
        StorePacked<OutB>(Out + OutB * I, _mm512_i32gather_epi32(Codes, Centre, 4));
      }
      if (I != 0) {
        Low = std::min(Low, static_cast<uint32_t>(_mm512_reduce_min_epi32(Lo)) +
                                TFilledCodes<2>::IndexBias);
        High = std::max(High, static_cast<uint32_t>(_mm512_reduce_max_epi32(Hi)) +
                                  TFilledCodes<2>::IndexBias);
      }
      return I;
    }
  }

  // The table's input needs no load here: code c = index - 2^(v - 1) decodes to (2c + 1) / 2^v,
  // which the lane rebuilds exactly and compares with the sample.
  static std::size_t CodeTable(float* Samples, std::size_t Count, const TCodeTable& Table,
                               TOffTable OffTable, const void* Context) {
    const __m512 Half = _mm512_set1_ps(Table.Half);
    const __m512 Last = _mm512_set1_ps(static_cast<float>(Table.Codes - 1));
    const __m512 Step = _mm512_set1_ps(0.5f / Table.Half); // 2^-v
    const __m512i Codes = _mm512_set1_epi32(static_cast<int32_t>(Table.Codes));
    const __m512i One = _mm512_set1_epi32(1);
    const __m512 Zero = _mm512_setzero_ps();
    std::size_t I = 0;
    for (; I + 16 <= Count; I += 16) {
      const __m512 X = _mm512_loadu_ps(Samples + I);
      const __m512 Position = _mm512_add_ps(_mm512_mul_ps(X, Half), Half);
      const __mmask16 Inside = _mm512_cmp_ps_mask(Position, Zero, _CMP_GE_OQ) &
                               _mm512_cmp_ps_mask(Position, Last, _CMP_LE_OQ);
      const __m512i Index = _mm512_cvttps_epi32(_mm512_maskz_mov_ps(Inside, Position));
      // 2c + 1 = 2 index - 2^v + 1
      const __m512i Odd =
          _mm512_add_epi32(_mm512_sub_epi32(_mm512_add_epi32(Index, Index), Codes), One);
      const __m512 Grid = _mm512_mul_ps(_mm512_cvtepi32_ps(Odd), Step);
      const __mmask16 Found =
          _mm512_cmpeq_epi32_mask(_mm512_castps_si512(Grid), _mm512_castps_si512(X));
      const __m512 Out = _mm512_i32gather_ps(Index, Table.Outputs, 4);
      _mm512_storeu_ps(Samples + I, _mm512_mask_mov_ps(X, Found, Out));
      if (Found != 0xFFFF)
        for (int L = 0; L < 16; ++L)
          if ((Found >> L & 1) == 0)
            OffTable(Context, Samples + I + L);
    }
    return I;
  }
};

} // namespace

TKernelSet Avx512Loops() {
  return LoopSet<TAvx512Prefix>("avx512");
}

} // namespace ampliva::kernels
