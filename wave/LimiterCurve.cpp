// The limiter curve of the boost pass, exact and fast.
#include "BlockKernels.h"
#include "kernels/Kernels.h"

#include <bit>
#include <cmath>
#include <cstring>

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

} // namespace ampliva
