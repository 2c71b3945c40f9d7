// The per-sample work of the passes: the limiter curve of the boost pass and the block extremes
// of both passes. Each fast form gives bit for bit what its exact form gives, raises what it
// raises, and the exact forms stay as the reference and the fallback.
#pragma once

#include "CheckedMath.h"
#include "SampleLayout.h"
#include "WaveEngine.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace ampliva {

// Exact: Boost x X rounded to single is TanH's argument; TanH's result times Limit, rounded to
// single, is the output. Overflow raises "Floating point overflow", NaN "Invalid floating point
// operation".
float CurveSample(float X, float Boost, float Limit);

// The curve over blocks of one input file. For integer input of up to 16 significant bits every
// code's result is tabulated once (from the curve kernel); other samples go through the kernel.
class TLimiterCurve {
public:
  TLimiterCurve(float Boost, float Limit, const TExtWaveFile& Input);
  // The same for the boost pass from Input to Output: also chooses how ApplyBlock takes and gives
  // the blocks (and maps the codes where MapCodes does).
  TLimiterCurve(float Boost, float Limit, const TExtWaveFile& Input, const TExtWaveFile& Output);
  void Apply(float* Samples, std::size_t Count) const;

  // Integer input whose 8 or 16 significant bits fill the container, written as integers whose
  // significant bits fill theirs: tabulates the output word of every input code that has one
  // (above full scale, a gain's loudest codes have none), so that a sample is one load. False
  // (and no map) where that does not apply, where no code has a word, or where the tabulated
  // curve falls anywhere.
  bool MapCodes(const TExtWaveFile& Input, const TExtWaveFile& Output);
  // Count stored input samples to stored output samples through the map; Min and Max take in the
  // extremes of the curve's values, those of the extreme codes (the curve never falls). False,
  // with Min and Max untouched and Out not yet the block's, where a code without a word is among
  // them: the exact path then takes the block.
  bool ApplyStored(const uint8_t* In, uint8_t* Out, std::size_t Count, float& Min,
                   float& Max) const;
  bool MapsCodes() const { return !Words_.empty(); }
  // The values that the output stores for Count stored input samples, as the output's reader
  // decodes them (mapped codes only): one load a sample, from the decoded word of every code. It
  // is what ApplyStored and a decode of its words give. False, with Values not yet the block's,
  // where a code without a word is among them.
  bool StoredValues(const uint8_t* In, float* Values, std::size_t Count) const;

  // The forms of the boost pass's blocks (the constructor with Output): a block arrives as the
  // input's stored bytes (ReadStoredBlocks) where the input's integer samples fill their container,
  // which never fail to decode, else as floats (ReadBlocks); it leaves as the output's stored bytes
  // (WriteStoredBlocks) for integer output, else as floats (WriteBlocks).
  bool ReadsStored() const { return ReadsStored_; }
  bool WritesStored() const { return WritesStored_; }
  // One block of Count samples from In to Out in those forms (floats to floats in place: In ==
  // Out), a few thousand samples at a time from the input to the output while they stay in the
  // first-level cache: decoded, the curve applied, encoded. Min and Max take in the extremes of
  // the curve's values; the curve's failures raise. An output value without a code does not: the
  // block is encoded up to that sample, and the failure is returned for the pass to raise once the
  // blocks before this one are written, as WriteBlocks does; null when the block is whole.
  std::exception_ptr ApplyBlock(const void* In, void* Out, std::size_t Count, float& Min,
                                float& Max) const;

private:
  void ApplyComputed(float* Samples, std::size_t Count) const;
  // The curve of Count samples from Args to Values (the same block or not), the extremes taken in.
  void ApplyChunk(const float* Args, float* Values, std::size_t Count, float& Min,
                  float& Max) const;

  float Boost_, Limit_;
  float Half_ = 0;                            // 2^(v - 1) of a tabulated format, else 0
  std::vector<float> Inputs_;                 // the decoded value of code c at index c + 2^(v - 1)
  std::vector<float> Outputs_;                // its curve
  std::vector<uint32_t> Words_;               // its output word, from MapCodes
  uint32_t FirstMapped_ = 0, LastMapped_ = 0; // the codes (indices) that have an output word
  std::vector<uint32_t> Values_;              // the bits of each mapped code's output word, decoded
  unsigned InBytes_ = 0, OutBytes_ = 0;
  std::optional<TSampleLayout> InLayout_, OutLayout_;
  bool ReadsStored_ = false, WritesStored_ = false;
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
