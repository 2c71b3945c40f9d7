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

namespace {

// The extreme codes, in loops over the stored values themselves (unsigned bytes, signed words)
// that the vectoriser takes.
__attribute__((target_clones("avx2", "default"))) void
Extremes8(const uint8_t* Stored, std::size_t Count, int32_t& Low, int32_t& High) {
  uint8_t Lo = 255, Hi = 0;
  for (std::size_t I = 0; I < Count; ++I) {
    Lo = std::min(Lo, Stored[I]);
    Hi = std::max(Hi, Stored[I]);
  }
  Low = TFilledCodes<1>::Code(Lo);
  High = TFilledCodes<1>::Code(Hi);
}

__attribute__((target_clones("avx2", "default"))) void
Extremes16(const uint8_t* Stored, std::size_t Count, int32_t& Low, int32_t& High) {
  int16_t Lo = INT16_MAX, Hi = INT16_MIN;
  for (std::size_t I = 0; I < Count; ++I) {
    int16_t Code;
    std::memcpy(&Code, Stored + 2 * I, 2);
    Lo = std::min(Lo, Code);
    Hi = std::max(Hi, Code);
  }
  Low = Lo;
  High = Hi;
}

// 24- and 32-bit samples as left-justified words (the sign in the top bit). 24 bits are loaded
// four bytes at a time, the fourth shifted out, but for the last sample, whose fourth byte may
// lie beyond the block.
template <unsigned B>
[[gnu::always_inline]] inline void ExtremesWide(const uint8_t* Stored, std::size_t Count,
                                                int32_t& Low, int32_t& High) {
  using Codes = TFilledCodes<B>;
  int32_t Lo = INT32_MAX, Hi = INT32_MIN;
  std::size_t I = 0;
  for (; I + (B == 3 ? 1 : 0) < Count; ++I) {
    uint32_t Word;
    std::memcpy(&Word, Stored + B * I, 4);
    const int32_t X = Codes::LeftJustified(Word);
    Lo = std::min(Lo, X);
    Hi = std::max(Hi, X);
  }
  for (; I < Count; ++I) {
    const int32_t X = Codes::LeftJustified(Codes::Load(Stored + B * I));
    Lo = std::min(Lo, X);
    Hi = std::max(Hi, X);
  }
  Low = Lo >> Codes::Shift;
  High = Hi >> Codes::Shift;
}

// The clones of each width (clang builds no clones of a template).
__attribute__((target_clones("avx2", "default"))) void
Extremes24(const uint8_t* Stored, std::size_t Count, int32_t& Low, int32_t& High) {
  ExtremesWide<3>(Stored, Count, Low, High);
}

__attribute__((target_clones("avx2", "default"))) void
Extremes32(const uint8_t* Stored, std::size_t Count, int32_t& Low, int32_t& High) {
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
    const uint32_t Index = TFilledCodes<B>::Index(TFilledCodes<B>::Load(In + I * B));
    Lo = std::min(Lo, Index);
    Hi = std::max(Hi, Index);
    const uint32_t Word = Words[Index];
    std::memcpy(Out + I * OutB, &Word, OutB); // little-endian: the low bytes
  }
  Low = Lo;
  High = Hi;
}

} // namespace

void StoredExtremes(const TSampleLayout& Layout, const uint8_t* Stored, std::size_t Count,
                    float& Min, float& Max) {
  if (Count == 0)
    return;
  int32_t Low = 0, High = 0;
  switch (Layout.Bytes()) {
  case 1:
    Extremes8(Stored, Count, Low, High);
    break;
  case 2:
    Extremes16(Stored, Count, Low, High);
    break;
  case 3:
    Extremes24(Stored, Count, Low, High);
    break;
  default:
    Extremes32(Stored, Count, Low, High);
  }
  // Decoding never falls as the code rises (rounding to single keeps the order): the extreme
  // codes give the extreme values.
  Min = std::min(Min, Layout.Decode(Layout.WordOfCode(Low)));
  Max = std::max(Max, Layout.Decode(Layout.WordOfCode(High)));
}

bool TLimiterCurve::MapCodes(const TExtWaveFile& Input, const TExtWaveFile& Output) {
  Words_.clear();
  const auto In = LayoutOf(Input), Out = LayoutOf(Output);
  if (Inputs_.empty() || !In || !In->StoresCodes() || In->Bytes() > 2 || !Out ||
      !Out->StoresCodes())
    return false;
  // The extremes of a block are those of its extreme codes only where the curve never falls.
  if (!std::is_sorted(Outputs_.begin(), Outputs_.end()))
    return false;
  std::vector<uint32_t> Words(Outputs_.size());
  try {
    for (std::size_t I = 0; I < Outputs_.size(); ++I)
      Words[I] = Out->Encode(Outputs_[I]);
  } catch (const Exception&) {
    return false; // a value without a code: the exact path raises for it at its sample
  }
  Words_ = std::move(Words);
  InBytes_ = In->Bytes();
  OutBytes_ = Out->Bytes();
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
