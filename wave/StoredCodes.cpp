// Integer samples that fill their container, handled as stored codes: their extremes, and for 8
// and 16 bits the boost pass's map from every input code to its output word.
#include "BlockKernels.h"
#include "kernels/Kernels.h"

#include <algorithm>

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
  kernels::Kernels().MapCodes[InBytes_ - 1][OutBytes_ - 1](In, Out, Count, Words_.data(), Low,
                                                           High);
  Min = std::min(Min, Outputs_[Low]);
  Max = std::max(Max, Outputs_[High]);
}

} // namespace ampliva
