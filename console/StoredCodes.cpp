// Integer samples that fill their container, handled as stored codes: their extremes, and for 8
// and 16 bits the boost pass's map from every input code to its output word.
#include "BlockKernels.h"
#include "Passes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace ampliva {

bool StoredCodesApply(const TExtWaveFile& W, unsigned MaxBytes) {
  const unsigned B = W.wBitsPerSample / 8;
  return W.wFormatTag == WAVE_FORMAT_PCM && B >= 1 && B <= MaxBytes && W.wBitsPerSample % 8 == 0 &&
         W.wValidBitsPerSample == W.wBitsPerSample && W.nChannels != 0 &&
         W.nBlockAlign == W.nChannels * B;
}

namespace {

// The index of a stored sample in code order: an 8-bit container stores c + 128 already; a 16-bit
// word is c in two's complement, its top bit flipped.
template <unsigned B> inline uint32_t IndexAt(const uint8_t* P) {
  if constexpr (B == 1)
    return P[0];
  else
    return (static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8) ^ 0x8000u;
}

// The extreme indices, in loops over the stored values themselves (unsigned bytes, signed
// words) that the vectoriser takes.
__attribute__((target_clones("avx2", "default"))) void
Extremes8(const uint8_t* Stored, std::size_t Count, uint32_t& Low, uint32_t& High) {
  uint8_t Lo = 255, Hi = 0;
  for (std::size_t I = 0; I < Count; ++I) {
    Lo = std::min(Lo, Stored[I]);
    Hi = std::max(Hi, Stored[I]);
  }
  Low = Lo;
  High = Hi;
}

__attribute__((target_clones("avx2", "default"))) void
Extremes16(const uint8_t* Stored, std::size_t Count, uint32_t& Low, uint32_t& High) {
  int16_t Lo = INT16_MAX, Hi = INT16_MIN;
  for (std::size_t I = 0; I < Count; ++I) {
    int16_t Code;
    std::memcpy(&Code, Stored + 2 * I, 2);
    Lo = std::min(Lo, Code);
    Hi = std::max(Hi, Code);
  }
  Low = static_cast<uint32_t>(Lo + 32768);
  High = static_cast<uint32_t>(Hi + 32768);
}

// 24- and 32-bit samples as left-justified words (the sign in the top bit); the extremes are
// returned as the stored words. 24 bits are loaded four bytes at a time, the fourth shifted out,
// but for the last sample, whose fourth byte may lie beyond the block.
template <unsigned B>
[[gnu::always_inline]] inline void ExtremesWide(const uint8_t* Stored, std::size_t Count,
                                                uint32_t& Low, uint32_t& High) {
  constexpr unsigned Shift = 32 - 8 * B;
  int32_t Lo = INT32_MAX, Hi = INT32_MIN;
  std::size_t I = 0;
  for (; I + (B == 3 ? 1 : 0) < Count; ++I) {
    uint32_t Word;
    std::memcpy(&Word, Stored + B * I, 4);
    const auto X = static_cast<int32_t>(Word << Shift);
    Lo = std::min(Lo, X);
    Hi = std::max(Hi, X);
  }
  for (; I < Count; ++I) {
    const uint8_t* P = Stored + B * I;
    const auto X =
        static_cast<int32_t>(static_cast<uint32_t>(P[0]) << 8 | static_cast<uint32_t>(P[1]) << 16 |
                             static_cast<uint32_t>(P[2]) << 24);
    Lo = std::min(Lo, X);
    Hi = std::max(Hi, X);
  }
  Low = static_cast<uint32_t>(Lo) >> Shift;
  High = static_cast<uint32_t>(Hi) >> Shift;
}

// The clones of each width (clang builds no clones of a template).
__attribute__((target_clones("avx2", "default"))) void
Extremes24(const uint8_t* Stored, std::size_t Count, uint32_t& Low, uint32_t& High) {
  ExtremesWide<3>(Stored, Count, Low, High);
}

__attribute__((target_clones("avx2", "default"))) void
Extremes32(const uint8_t* Stored, std::size_t Count, uint32_t& Low, uint32_t& High) {
  ExtremesWide<4>(Stored, Count, Low, High);
}

// Eight 16-bit samples at a time: their codes index the words (gathered), their extremes are
// kept as codes, and the words' low OutB bytes are packed. Returns the samples done: whole groups
// whose stores of 16 bytes stay inside the Count x OutB bytes of Out.
template <unsigned OutB>
[[gnu::target("avx2")]] std::size_t Map16Avx2(const uint8_t* In, uint8_t* Out, std::size_t Count,
                                              const uint32_t* Words, uint32_t& Low,
                                              uint32_t& High) {
  const int* Centre = reinterpret_cast<const int*>(Words + 32768); // code 0
  __m256i Lo = _mm256_set1_epi32(INT32_MAX), Hi = _mm256_set1_epi32(INT32_MIN);
  const __m256i Bytes3 = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  std::size_t I = 0;
  for (; (I + 8) * OutB + (OutB == 3 ? 4 : 0) <= Count * OutB && OutB != 1; I += 8) {
    const __m256i Codes =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 2 * I)));
    Lo = _mm256_min_epi32(Lo, Codes);
    Hi = _mm256_max_epi32(Hi, Codes);
    const __m256i W = _mm256_i32gather_epi32(Centre, Codes, 4);
    if constexpr (OutB == 2) {
      const __m256i Packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(W, W), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 2 * I), _mm256_castsi256_si128(Packed));
    } else if constexpr (OutB == 3) {
      const __m256i Packed = _mm256_shuffle_epi8(W, Bytes3);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 3 * I), _mm256_castsi256_si128(Packed));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 3 * I + 12),
                       _mm256_extracti128_si256(Packed, 1));
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + 4 * I), W);
    }
  }
  if (I != 0) {
    alignas(32) int32_t L[8], H[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(L), Lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(H), Hi);
    for (int K = 0; K < 8; ++K) {
      Low = std::min(Low, static_cast<uint32_t>(L[K] + 32768));
      High = std::max(High, static_cast<uint32_t>(H[K] + 32768));
    }
  }
  return I;
}

template <unsigned B, unsigned OutB>
void Map(const uint8_t* In, uint8_t* Out, std::size_t Count, const uint32_t* Words, uint32_t& Low,
         uint32_t& High) {
  std::size_t I = 0;
  if constexpr (B == 2 && OutB != 1)
    if (__builtin_cpu_supports("avx2"))
      I = Map16Avx2<OutB>(In, Out, Count, Words, Low, High);
  uint32_t Lo = Low, Hi = High;
  for (; I < Count; ++I) {
    const uint32_t Index = IndexAt<B>(In + I * B);
    Lo = std::min(Lo, Index);
    Hi = std::max(Hi, Index);
    const uint32_t Word = Words[Index];
    std::memcpy(Out + I * OutB, &Word, OutB); // little-endian: the low bytes
  }
  Low = Lo;
  High = Hi;
}

} // namespace

void StoredExtremes(const TExtWaveFile& W, const uint8_t* Stored, std::size_t Count, float& Min,
                    float& Max) {
  if (Count == 0)
    return;
  uint32_t Low = ~0u, High = 0, Flip = 0;
  switch (W.wBitsPerSample / 8) {
  case 1:
    Extremes8(Stored, Count, Low, High); // the stored bytes themselves
    break;
  case 2:
    Extremes16(Stored, Count, Low, High);
    Flip = 0x8000u; // indices back to stored words
    break;
  case 3:
    Extremes24(Stored, Count, Low, High);
    break;
  default:
    Extremes32(Stored, Count, Low, High);
  }
  // Decoding never falls as the code rises (rounding to single keeps the order): the extreme
  // codes give the extreme values.
  Min = std::min(Min, W.DecodeSample(Low ^ Flip));
  Max = std::max(Max, W.DecodeSample(High ^ Flip));
}

bool TLimiterCurve::MapCodes(const TExtWaveFile& Input, const TExtWaveFile& Output) {
  Words_.clear();
  if (Inputs_.empty() || !StoredCodesApply(Input, 2) || Output.wFormatTag != WAVE_FORMAT_PCM ||
      Output.wValidBitsPerSample != Output.wBitsPerSample || Output.wBitsPerSample % 8 != 0 ||
      Output.wBitsPerSample < 8 || Output.wBitsPerSample > 32 ||
      Output.nBlockAlign != Output.nChannels * (Output.wBitsPerSample / 8u))
    return false;
  // The extremes of a block are those of its extreme codes only where the curve never falls.
  if (!std::is_sorted(Outputs_.begin(), Outputs_.end()))
    return false;
  std::vector<uint32_t> Words(Outputs_.size());
  try {
    for (std::size_t I = 0; I < Outputs_.size(); ++I)
      Words[I] = Output.EncodeSample(Outputs_[I]);
  } catch (const Exception&) {
    return false; // a value without a code: the exact path raises for it at its sample
  }
  Words_ = std::move(Words);
  InBytes_ = Input.wBitsPerSample / 8;
  OutBytes_ = Output.wBitsPerSample / 8;
  return true;
}

void TLimiterCurve::ApplyStored(const uint8_t* In, uint8_t* Out, std::size_t Count, float& Min,
                                float& Max) const {
  if (Count == 0)
    return;
  uint32_t Low = ~0u, High = 0;
  const auto Run = [&](auto B) {
    switch (OutBytes_) {
    case 1:
      return Map<B, 1>(In, Out, Count, Words_.data(), Low, High);
    case 2:
      return Map<B, 2>(In, Out, Count, Words_.data(), Low, High);
    case 3:
      return Map<B, 3>(In, Out, Count, Words_.data(), Low, High);
    default:
      return Map<B, 4>(In, Out, Count, Words_.data(), Low, High);
    }
  };
  if (InBytes_ == 1)
    Run(std::integral_constant<unsigned, 1>{});
  else
    Run(std::integral_constant<unsigned, 2>{});
  Min = std::min(Min, Outputs_[Low]);
  Max = std::max(Max, Outputs_[High]);
}

} // namespace ampliva
