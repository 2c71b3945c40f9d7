// The limiter curve of the boost pass, exact and fast.
#include "BlockKernels.h"
#include "kernels/Kernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace ampliva {

float CurveSample(float X, float Boost, float Limit) {
  const float Argument = StoreSingle(static_cast<long double>(Boost) * X);
  return StoreSingle(static_cast<long double>(TanH(Argument)) * Limit);
}

TLimiterCurve::TLimiterCurve(float Boost, float Limit, const TExtWaveFile& Input)
    : Boost_(Boost), Limit_(Limit) {
  // Integer input of up to 16 significant bits: a table of every code.
  const auto Layout = LayoutOf(Input);
  if (!Layout || Layout->IsFloat() || Layout->ValidBits() > 16)
    return;
  const auto Codes = static_cast<uint32_t>(Layout->Codes());
  Inputs_.resize(Codes);
  for (uint32_t I = 0; I < Codes; ++I) {
    const int32_t Code = static_cast<int32_t>(I) - static_cast<int32_t>(Codes / 2);
    Inputs_[I] = Layout->Decode(Layout->WordOfCode(Code));
  }
  Outputs_ = Inputs_;
  ApplyComputed(Outputs_.data(), Outputs_.size());
  Half_ = static_cast<float>(Codes / 2);
}

TLimiterCurve::TLimiterCurve(float Boost, float Limit, const TExtWaveFile& Input,
                             const TExtWaveFile& Output)
    : TLimiterCurve(Boost, Limit, Input) {
  MapCodes(Input, Output);
  InLayout_ = LayoutOf(Input);
  OutLayout_ = LayoutOf(Output);
  // Without a layout the first transfer refuses the file, as ReadBlocks and WriteBlocks do.
  ReadsStored_ = InLayout_ && InLayout_->StoresCodes();
  WritesStored_ = OutLayout_ && !OutLayout_->IsFloat();
}

void TLimiterCurve::ApplyComputed(float* Samples, std::size_t Count) const {
  // The kernel raises as CurveSample does, at the first product that does not stay finite.
  float Min = 0, Max = 0;
  kernels::Kernels().CurveBlock(Samples, Samples, Count, Boost_, Limit_, Min, Max);
}

// Samples on the grid of the table's codes take their tabulated curve; every other one is
// computed.
void TLimiterCurve::Apply(float* Samples, std::size_t Count) const {
  if (Inputs_.empty()) {
    ApplyComputed(Samples, Count);
    return;
  }
  const kernels::TCodeTable Table{Inputs_.data(), Outputs_.data(), Inputs_.size(), Half_};
  kernels::Kernels().ApplyCodeTable(
      Samples, Count, Table,
      [](const void* Curve, float* Sample) {
        static_cast<const TLimiterCurve*>(Curve)->ApplyComputed(Sample, 1);
      },
      this);
}

void TLimiterCurve::ApplyChunk(const float* Args, float* Values, std::size_t Count, float& Min,
                               float& Max) const {
  const kernels::TKernelSet& K = kernels::Kernels();
  if (Inputs_.empty()) {
    K.CurveBlock(Args, Values, Count, Boost_, Limit_, Min, Max);
    return;
  }
  if (Values != Args)
    std::memcpy(Values, Args, Count * sizeof(float));
  Apply(Values, Count);
  K.BlockExtremes(Values, Count, Min, Max);
}

namespace {

// Samples of a block moved together: their floats (16 KB with the stored bytes on either side)
// stay in the first-level cache from the decoding to the encoding.
constexpr std::size_t ChunkSamples = 2048;

} // namespace

std::exception_ptr TLimiterCurve::ApplyBlock(const void* In, void* Out, std::size_t Count,
                                             float& Min, float& Max) const {
  if (MapsCodes() &&
      ApplyStored(static_cast<const uint8_t*>(In), static_cast<uint8_t*>(Out), Count, Min, Max))
    return nullptr;
  const kernels::TKernelSet& K = kernels::Kernels();
  std::exception_ptr Unwritable;
  alignas(64) float Scratch[ChunkSamples];
  for (std::size_t Done = 0; Done < Count; Done += ChunkSamples) {
    const std::size_t N = std::min(ChunkSamples, Count - Done);
    // The chunk's floats: in the output block where it holds floats.
    float* Values = WritesStored_ ? Scratch : static_cast<float*>(Out) + Done;
    const float* Args = static_cast<const float*>(In) + Done;
    if (ReadsStored_) {
      const unsigned B = InLayout_->Bytes();
      K.DecodeFilled[B - 1](static_cast<const uint8_t*>(In) + Done * B, Values, N);
      Args = Values;
    }
    float Low = std::numeric_limits<float>::infinity(), High = -Low;
    ApplyChunk(Args, Values, N, Low, High);
    if (Low < Min)
      Min = Low;
    if (High > Max)
      Max = High;
    if (!WritesStored_ || Unwritable)
      continue;
    // The chunk's extremes tell whether every value lies in [-1, 1): the plain shifts of filled
    // layouts; anything else goes through the layout's rule, which raises at its sample.
    const unsigned B = OutLayout_->Bytes();
    uint8_t* Stored = static_cast<uint8_t*>(Out) + Done * B;
    if (OutLayout_->Filled() && Low >= -1.0f && High < 1.0f)
      K.EncodeFilled[B - 1](Values, Stored, N);
    else
      try {
        OutLayout_->Encode(Values, Stored, N);
      } catch (const Exception&) {
        Unwritable = std::current_exception();
      }
  }
  return Unwritable;
}

} // namespace ampliva
