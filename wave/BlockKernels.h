// The per-sample work of the passes: the limiter curve of the boost pass and the block extremes
// of both passes. Each fast form gives bit for bit what its exact form gives, raises what it
// raises, and the exact forms stay as the reference and the fallback.
#pragma once

#include "CheckedMath.h"
#include "SampleLayout.h"
#include "WaveEngine.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ampliva {

// Exact: Boost x X rounded to single is TanH's argument; TanH's result times Limit, rounded to
// single, is the output. Overflow raises "Floating point overflow", NaN "Invalid floating point
// operation".
float CurveSample(float X, float Boost, float Limit);

// The curve over blocks of one input file. For integer input of up to 16 significant bits every
// code's result is tabulated once (from TanHBlock); other samples go through TanHBlock.
class TLimiterCurve {
public:
  TLimiterCurve(float Boost, float Limit, const TExtWaveFile& Input);
  void Apply(float* Samples, std::size_t Count) const;

  // Integer input whose 8 or 16 significant bits fill the container, written as integers whose
  // significant bits fill theirs: tabulates the output word of every input code, so that a
  // sample is one load. False (and no map) where that does not apply, where a value has no code,
  // or where the tabulated curve falls anywhere.
  bool MapCodes(const TExtWaveFile& Input, const TExtWaveFile& Output);
  // Count stored input samples to stored output samples through the map; Min and Max take in the
  // extremes of the curve's values, those of the extreme codes (the curve never falls).
  void ApplyStored(const uint8_t* In, uint8_t* Out, std::size_t Count, float& Min,
                   float& Max) const;
  bool MapsCodes() const { return !Words_.empty(); }

private:
  void ApplyComputed(float* Samples, std::size_t Count) const;

  float Boost_, Limit_;
  float Half_ = 0;              // 2^(v - 1) of a tabulated format, else 0
  std::vector<float> Inputs_;   // the decoded value of code c at index c + 2^(v - 1)
  std::vector<float> Outputs_;  // its curve
  std::vector<uint32_t> Words_; // its output word, from MapCodes
  unsigned InBytes_ = 0, OutBytes_ = 0;
};

// MeasureBlock for Count stored samples of a layout that stores codes: Min and Max take in the
// decoded extremes.
void StoredExtremes(const TSampleLayout& Layout, const uint8_t* Stored, std::size_t Count,
                    float& Min, float& Max);

// Exact: the strict comparisons of every sample against Min and Max, in order; NaN raises
// "Invalid floating point operation".
void MeasureBlockExact(const float* Samples, std::size_t Count, float& Min, float& Max);
// The same extremes, vectorised. Only the sign of a zero extreme may differ, which no level
// can show: every half-range and level comes out the same.
void MeasureBlock(const float* Samples, std::size_t Count, float& Min, float& Max);

} // namespace ampliva
