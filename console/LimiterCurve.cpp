// The limiter curve of the boost pass, exact and fast.
#include "BlockKernels.h"
#include "Passes.h"

#include <cmath>
#include <cstring>

namespace ampliva {

float CurveSample(float X, float Boost, float Limit) {
  const float Argument = StoreSingle(static_cast<long double>(Boost) * X);
  return StoreSingle(static_cast<long double>(TanH(Argument)) * Limit);
}

TLimiterCurve::TLimiterCurve(float Boost, float Limit, const TExtWaveFile& Input)
    : Boost_(Boost), Limit_(Limit) {
  const unsigned Bits = Input.wBitsPerSample, Valid = Input.wValidBitsPerSample;
  if (Input.wFormatTag != WAVE_FORMAT_PCM || Valid < 8 || Valid > 16 || Bits < Valid || Bits > 32 ||
      Bits % 8 != 0)
    return;
  // Code c stands left-justified in its container; an 8-bit container stores c + 128.
  const uint32_t Codes = 1u << Valid;
  Half_ = static_cast<float>(Codes / 2);
  Inputs_.resize(Codes);
  const uint32_t Mask = Bits == 32 ? 0xFFFFFFFFu : (1u << Bits) - 1;
  for (uint32_t I = 0; I < Codes; ++I) {
    const int32_t Code = static_cast<int32_t>(I) - static_cast<int32_t>(Codes / 2);
    const uint32_t Word = Bits == 8 ? static_cast<uint32_t>(Code + 128)
                                    : (static_cast<uint32_t>(Code) << (Bits - Valid)) & Mask;
    Inputs_[I] = Input.DecodeSample(Word);
  }
  Outputs_ = Inputs_;
  ApplyComputed(Outputs_.data(), Outputs_.size());
}

void TLimiterCurve::ApplyComputed(float* Samples, std::size_t Count) const {
  // Products of two singles are exact in long double, so one rounding of the product equals
  // the single-precision product; only what does not stay finite needs the exact path, which
  // raises for it at the same sample.
  for (std::size_t I = 0; I < Count; ++I) {
    const float Argument = Boost_ * Samples[I];
    if (!std::isfinite(Argument))
      CurveSample(Samples[I], Boost_, Limit_); // raises for this sample
    Samples[I] = Argument;
  }
  TanHBlock(Samples, Samples, Count);
  for (std::size_t I = 0; I < Count; ++I)
    Samples[I] *= Limit_;
}

void TLimiterCurve::Apply(float* Samples, std::size_t Count) const {
  if (Half_ == 0) {
    ApplyComputed(Samples, Count);
    return;
  }
  // A decoded sample is (c + 1/2) / 2^(v - 1), so x * 2^(v - 1) + 2^(v - 1) is exact and
  // truncates to the index of c; a sample off that grid (container bits below the significant
  // ones) fails the comparison and is computed.
  const std::size_t Codes = Inputs_.size();
  for (std::size_t I = 0; I < Count; ++I) {
    const float X = Samples[I];
    const float Position = X * Half_ + Half_;
    if (Position >= 0 && Position < static_cast<float>(Codes)) {
      const auto Index = static_cast<std::size_t>(Position);
      if (std::memcmp(&Inputs_[Index], &X, sizeof X) == 0) {
        Samples[I] = Outputs_[Index];
        continue;
      }
    }
    ApplyComputed(Samples + I, 1);
  }
}

} // namespace ampliva
