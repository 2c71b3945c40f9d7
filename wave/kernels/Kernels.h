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

  // The loudness meter's loops. They work on one channel's samples, planar.

  // Each channel of Count interleaved frames to its own buffer: To[c][i] = Frames[i x Channels
  // + c]. Reference: SplitChannelsExact (LoudnessMeter.cpp).
  void (*SplitChannels)(const float* Frames, std::size_t Count, unsigned Channels,
                        float* const* To);
  // For each block b of 16 samples X[16b .. 16b + 15], b < Blocks: Near[b] = the largest |X[i]|
  // and Curve[b] = the largest |(X[i - 1] + X[i + 1]) - 2 X[i]| (single precision, in that order),
  // so X[-1] and X[16 Blocks] are read too; returns the largest Near. Every maximum is taken from
  // 0 up, so a NaN never counts. Reference: PeakBoundsExact (TruePeak.cpp).
  float (*PeakBounds)(const float* X, std::size_t Blocks, float* Near, float* Curve);
  // The windows w < Windows whose bound (Gains[0] x Reach + Gains[1] x Bend) + Gains[2] x Span
  // lies above Threshold, in Found in their order; returns their count. Reach is the larger of
  // Near[w + 2] and Near[w + 1], Bend the largest of Curve[w + 2], Curve[w + 1] and Curve[w],
  // Span the larger of Reach and Near[w] (each maximum the first if the two are equal).
  // Reference: PeakCandidatesExact (TruePeak.cpp).
  std::size_t (*PeakCandidates)(const float* Near, const float* Curve, std::size_t Windows,
                                const float* Gains, float Threshold, uint32_t* Found);
  // The interpolators of the true peak: for the outputs t < Count (a multiple of 16) and each row
  // r < Rows (at most MaxPeakRows), y = Sum over k < 32 of Coeffs[32 r + k] x X[t + 16 - k],
  // summed in that order in single precision without fused multiply-adds; Peaks[r] takes in
  // the largest |y|. X[-15] to X[Count + 15] are read. Reference: InterpolatedPeaksExact
  // (TruePeak.cpp).
  void (*InterpolatedPeaks)(const float* X, std::size_t Count, const float* Coeffs, int Rows,
                            float* Peaks);
  // The K-weighting over Lanes stretches of one channel's samples at once, each from a zero state
  // and in double precision: lane l filters WarmUp samples before X[l Stride], counted nowhere,
  // then Count parts from X[l Stride] on, part p of Parts[p mod 10] samples, and
  // Sums[p x Lanes + l] is the sum of the squares of its outputs in part p. The filter: the high
  // shelf (Filter[0..4]: b0 b1 b2 a1 a2) and the high pass (b0 = 1, b1 = Filter[5], b2 = 1,
  // a1 = Filter[6], a2 = Filter[7]), biquads in transposed direct form II. Up to 7 samples after
  // a lane's end are read and not used. Reference: KWeightLanesExact (LoudnessMeter.cpp); with
  // FMA the multiply-adds fuse, so the sums agree within a few units in the last place of each
  // square, not bit for bit.
  void (*KWeightLanes)(const float* X, std::size_t Stride, std::size_t Lanes, std::size_t WarmUp,
                       const uint32_t* Parts, std::size_t Count, const double* Filter,
                       double* Sums);
};

// The rows of InterpolatedPeaks at most: fifteen phases of one interpolator, three of another.
inline constexpr int MaxPeakRows = 18;

// The set for this processor, chosen on the first call.
const TKernelSet& Kernels();
// Every set this processor can run, the chosen one last.
std::vector<const TKernelSet*> RunnableKernelSets();

} // namespace ampliva::kernels
