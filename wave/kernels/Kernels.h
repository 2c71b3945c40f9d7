// The processor-specific loops of the engine. Each instruction set has its kernels built from
// files of their own with that set's target flags (wave/CMakeLists.txt): Baseline (SSE2, any
// x86-64), Avx2 (AVX2; its TanH also FMA) and Avx512 (its TanH with AVX-512 F, VL, DQ and BW, the
// rest as Avx2). Kernels() picks, once, the best set this processor runs. Every kernel gives bit
// for bit what its scalar reference gives and raises what it raises; the reference is named at
// each entry, and the tests compare every set this machine can run against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ampliva::kernels {

// The curve of every code of an integer layout of up to 16 significant bits, v: Inputs[i] is the
// decoded value of code i - Half, Outputs[i] its curve; Half = 2^(v - 1).
struct TCodeTable {
  const float* Inputs;
  const float* Outputs;
  std::size_t Codes;
  float Half;
};
// Called for a sample that is no code's decoded value: computes its curve in place.
using TOffTable = void (*)(const void* Context, float* Sample);

struct TKernelSet {
  const char* Name;

  // Results[i] = Limit x TanH(Boost x Args[i]), each product rounded to single; Args and
  // Results may be the same block. Reference: TanH (Levels.cpp) and the two roundings, which
  // decide every lane the double-precision evaluation cannot (TanHKernel.h).
  void (*TanHBlock)(const float* Args, float* Results, std::size_t Count, float Boost, float Limit);
  // The same values, and Min and Max take in their extremes; a sample whose product Boost x
  // Args[i] is not finite raises what CurveSample raises for it, at the first such sample (Results
  // is then incomplete). Reference: CurveSample (LimiterCurve.cpp) sample by sample and
  // MeasureBlockExact over the results; only the sign of a zero extreme may differ.
  void (*CurveBlock)(const float* Args, float* Results, std::size_t Count, float Boost, float Limit,
                     float& Min, float& Max);

  // Whether every value lies in [-1, 1) (NaN does not). Reference: the comparisons one by one.
  bool (*AllInUnitRange)(const float* Values, std::size_t Count);
  // Min and Max take in the block's extremes; NaN raises "Invalid floating point operation".
  // Reference: MeasureBlockExact (BlockMeasure.cpp); only the sign of a zero extreme may differ.
  void (*BlockExtremes)(const float* Values, std::size_t Count, float& Min, float& Max);

  // The lowest and highest code of Count stored samples of the filled layout of B bytes
  // (StoredExtremes[B - 1]). Reference: TFilledCodes<B>::Code sample by sample.
  void (*StoredExtremes[4])(const uint8_t* Stored, std::size_t Count, int32_t& Low, int32_t& High);
  // Count stored samples of the filled layout of B bytes to floats, and floats in [-1, 1) back
  // (index B - 1). Reference: TFilledCodes<B>::Decode and EncodeInRange.
  void (*DecodeFilled[4])(const uint8_t* Stored, float* Values, std::size_t Count);
  void (*EncodeFilled[4])(const float* Values, uint8_t* Stored, std::size_t Count);
  // Count stored samples of the filled layout of InB bytes (1 or 2) to Words[code index], stored
  // words of OutB bytes with no bits above them (index [InB - 1][OutB - 1]); Low and High take
  // in the extreme indices.
  // Reference: the look-up sample by sample.
  void (*MapCodes[2][4])(const uint8_t* In, uint8_t* Out, std::size_t Count, const uint32_t* Words,
                         uint32_t& Low, uint32_t& High);
  // Each sample that is the decoded value of a code takes that code's output; OffTable computes
  // every other one, in sample order. Reference: the look-up sample by sample.
  void (*ApplyCodeTable)(float* Samples, std::size_t Count, const TCodeTable& Table,
                         TOffTable OffTable, const void* Context);

  // The largest magnitude of the interpolated samples Sum over k of Coeffs[p x Taps + k] x
  // Line[i - k], over the phases p < Phases and the outputs i < Count; Line has Taps - 1 samples
  // of history before it. Reference: the sums in that order, one output at a time.
  double (*InterpolatedPeak)(const double* Line, std::size_t Count, const double* Coeffs,
                             int Phases, int Taps);

  // The K-weighting of Frames interleaved frames of Channels channels: for each channel c, the
  // high shelf (Filter[0..4]: b0 b1 b2 a1 a2) and the high pass (b0 = 1, b1 = Filter[5], b2 = 1,
  // a1 = Filter[6], a2 = Filter[7]), biquads in transposed direct form II whose states are
  // States[4c..4c+3]; Sums[c] takes in the squares of the weighted samples. With FMA the
  // multiply-adds fuse: the figures move by a few units in the last place, not bit for bit.
  void (*KWeight)(const float* Samples, std::size_t Frames, unsigned Channels, const double* Filter,
                  double* States, double* Sums);
};

// The set for this processor, chosen on the first call.
const TKernelSet& Kernels();
// Every set this processor can run, the chosen one last.
std::vector<const TKernelSet*> RunnableKernelSets();

} // namespace ampliva::kernels
