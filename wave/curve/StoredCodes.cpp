// Integer samples that fill their container, handled as stored codes: their extremes, and for 8
// and 16 bits the boost pass's map from every input code to its output word.
#include "BlockKernels.h"
#include "kernels/Kernels.h"

#include <algorithm>
#include <bit>

namespace ampliva {

void StoredExtremes(const TSampleLayout& Layout, const uint8_t* Stored, std::size_t Count,
                    float& Min, float& Max) {
  if (Count == 0)
    return;
  int32_t Low = 0, High = 0;
  kernels::Kernels().StoredExtremes[Layout.Bytes() - 1](Stored, Count, Low, High);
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
  // A gain above full scale (loudness mode) leaves the loudest codes without an output code: the
  // map holds the codes between, a run of them since the curve never falls, and a block that
  // meets any other code takes the exact path, which raises for it at its sample.
  std::vector<uint32_t> Words(Outputs_.size(), 0);
  std::size_t First = Outputs_.size(), Last = 0;
  for (std::size_t I = 0; I < Outputs_.size(); ++I) {
    // The values with a code, as Encode takes them: [-1, 1), and +1.0 itself.
    const float Value = Outputs_[I];
    if (!(Value >= -1.0f && Value <= 1.0f))
      continue;
    Words[I] = Out->Encode(Value);
    First = std::min(First, I);
    Last = I;
  }
  if (First > Last)
    return false;
  Values_.assign(Words.size(), 0);
  for (std::size_t I = First; I <= Last; ++I)
    Values_[I] = std::bit_cast<uint32_t>(Out->Decode(Words[I]));
  Words_ = std::move(Words);
  FirstMapped_ = static_cast<uint32_t>(First);
  LastMapped_ = static_cast<uint32_t>(Last);
  InBytes_ = In->Bytes();
  OutBytes_ = Out->Bytes();
  return true;
}

bool TLimiterCurve::ApplyStored(const uint8_t* In, uint8_t* Out, std::size_t Count, float& Min,
                                float& Max) const {
  if (Count == 0)
    return true;
  uint32_t Low = ~0u, High = 0;
  kernels::Kernels().MapCodes[InBytes_ - 1][OutBytes_ - 1](In, Out, Count, Words_.data(), Low,
                                                           High);
  if (Low < FirstMapped_ || High > LastMapped_)
    return false;
  Min = std::min(Min, Outputs_[Low]);
  Max = std::max(Max, Outputs_[High]);
  return true;
}

bool TLimiterCurve::StoredValues(const uint8_t* In, float* Values, std::size_t Count) const {
  if (Count == 0)
    return true;
  // The decoded values as 4-byte words: the float's bits, little-endian as the block's floats.
  uint32_t Low = ~0u, High = 0;
  kernels::Kernels().MapCodes[InBytes_ - 1][3](In, reinterpret_cast<uint8_t*>(Values), Count,
                                               Values_.data(), Low, High);
  return Low >= FirstMapped_ && High <= LastMapped_;
}

} // namespace ampliva
