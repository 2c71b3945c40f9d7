// The one transform of every pass that makes output: the limiter curve and the rounding to the
// output's sample type, exactly as the output stores it, and the values a meter reads of that. The
// boost pass writes what it gives; the candidate passes measure the same values without writing.
#pragma once

#include "BlockKernels.h"
#include "WaveEngine.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

namespace ampliva {

class TOutputTransform {
public:
  TOutputTransform(float Boost, float Limit, const TExtWaveFile& In, const TExtWaveFile& Out);

  // The forms a block takes and gives (BlockKernels.h): the input's stored bytes or floats, the
  // output's stored bytes or floats.
  bool ReadsStored() const { return Curve_.ReadsStored(); }
  bool WritesStored() const { return Curve_.WritesStored(); }

  // Count samples from In to Out in those forms; Min and Max take in the extremes of the curve's
  // values. Returns the failure of an output value without a code, for the pass to raise once the
  // blocks before are written; null when the block is whole.
  std::exception_ptr Apply(const void* In, void* Out, std::size_t Count, float& Min,
                           float& Max) const;
  // The values of Count samples that Apply left in Out, as a meter reads them: Out itself where it
  // holds floats, else decoded into Scratch.
  const float* Values(const void* Out, std::size_t Count, std::vector<float>& Scratch) const;

  // The output's values of Count input samples without a block to write (the candidate passes):
  // through the code map in one load a sample where it serves, else Apply and Values. Stored and
  // Floats are the same samples in both forms (Floats may be null where ReadsStored); an output
  // value without a code raises.
  const float* Measure(const uint8_t* Stored, const float* Floats, std::size_t Count,
                       std::vector<uint8_t>& StoredOut, std::vector<float>& Scratch) const;

private:
  TLimiterCurve Curve_;
  TSampleLayout OutLayout_;
};

} // namespace ampliva
