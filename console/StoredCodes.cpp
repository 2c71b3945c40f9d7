// Samples of 8 or 16 bits that fill their container, handled as stored codes: their extremes,
// and the boost pass's map from every input code to its output word.
#include "BlockKernels.h"
#include "Passes.h"

#include <algorithm>
#include <cstring>

namespace ampliva {

bool StoredCodesApply(const TExtWaveFile& W) {
  const unsigned B = W.wBitsPerSample / 8;
  return W.wFormatTag == WAVE_FORMAT_PCM && (B == 1 || B == 2) &&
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

template <unsigned B>
void Extremes(const uint8_t* Stored, std::size_t Count, uint32_t& Low, uint32_t& High) {
  uint32_t Lo = Low, Hi = High;
  for (std::size_t I = 0; I < Count; ++I) {
    const uint32_t Index = IndexAt<B>(Stored + I * B);
    Lo = std::min(Lo, Index);
    Hi = std::max(Hi, Index);
  }
  Low = Lo;
  High = Hi;
}

template <unsigned B, unsigned OutB>
void Map(const uint8_t* In, uint8_t* Out, std::size_t Count, const uint32_t* Words, uint32_t& Low,
         uint32_t& High) {
  uint32_t Lo = Low, Hi = High;
  for (std::size_t I = 0; I < Count; ++I) {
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
  uint32_t Low = ~0u, High = 0;
  const unsigned B = W.wBitsPerSample / 8;
  if (B == 1)
    Extremes<1>(Stored, Count, Low, High);
  else
    Extremes<2>(Stored, Count, Low, High);
  // Decoding is increasing in the code: the extreme codes give the extreme values.
  const uint32_t Flip = B == 1 ? 0u : 0x8000u;
  Min = std::min(Min, W.DecodeSample(Low ^ Flip));
  Max = std::max(Max, W.DecodeSample(High ^ Flip));
}

bool TLimiterCurve::MapCodes(const TExtWaveFile& Input, const TExtWaveFile& Output) {
  Words_.clear();
  if (Inputs_.empty() || !StoredCodesApply(Input) || Output.wFormatTag != WAVE_FORMAT_PCM ||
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
