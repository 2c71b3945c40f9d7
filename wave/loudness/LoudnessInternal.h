// The meter's parts, internal to the WaveEngine unit: the K-weighting filter, the gated block
// histogram and the true-peak interpolator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace ampliva::detail {

// The K-weighting of one channel: the high shelf, then the high pass, each a biquad in
// transposed direct form II, in double precision.
struct TKWeighting {
  struct TBiquad {
    double B0, B1, B2, A1, A2;
  };
  TBiquad Shelf, HighPass;
  static TKWeighting ForRate(double SampleRate);
};

// Gated-block bookkeeping: each 400 ms block's weighted mean square goes into a histogram of
// 0.01 LU bins that keeps the blocks' exact energy sums.
class TBlockHistogram {
public:
  void Add(double Energy);
  // Integrated loudness after an amplitude gain, in LUFS; -infinity without a gated block.
  double Integrated(double Gain) const;
  uint64_t Blocks(double Gain) const;
  // The same of the blocks of several histograms gated together.
  static double Integrated(std::span<const TBlockHistogram* const> Histograms, double Gain);
  // No more blocks: only the bins that hold some are kept, so that the books of many files (an
  // album's) take little room. The figures stay the same; Add is then refused.
  void Compact();

private:
  static constexpr double LowestLufs = -160; // quieter blocks never pass a gate we evaluate
  static constexpr double BinLu = 0.01;
  static constexpr std::size_t BinCount = 20000; // up to +40 LUFS
  std::vector<double> Sums_;                     // energy of the blocks of each bin
  std::vector<uint64_t> Counts_;
  // Compacted: the bins that Sums_ and Counts_ hold, ascending; empty while every bin is held.
  std::vector<uint32_t> Bins_;
  bool Compacted_ = false;
  double AboveSum_ = 0; // blocks louder than the last bin
  uint64_t AboveCount_ = 0;
};

// The loudness range: 3 s short-term blocks every second, the -70 LUFS and -20 LU gates, the
// distance from the 10th to the 95th percentile (nearest rank) of the blocks that pass. The blocks
// are counted in 0.001 LU bins, so the range is within 0.001 LU of the one from a sorted list.
class TRangeHistogram {
public:
  void Add(double Energy);
  double Range() const;
  // The range of the blocks of several histograms gated together (an album's).
  static double Range(std::span<const TRangeHistogram* const> Histograms);
  // No more blocks: the range is kept, and of the bins only those that hold blocks (a block a
  // second at most: an album keeps the books of every file). Add is then refused.
  void Close();

private:
  static constexpr double LowestLufs = -70;
  static constexpr double BinLu = 0.001;
  static constexpr std::size_t BinCount = 110000; // up to +40 LUFS
  // The range of blocks counted by bin, ascending, whose energies above the absolute gate sum to
  // Sum over Count blocks.
  using TBins = std::vector<std::pair<uint32_t, uint64_t>>;
  static double RangeOf(const TBins& Bins, double Sum, uint64_t Count);
  TBins HeldBins() const;
  std::vector<uint32_t> Counts_;
  TBins Kept_; // closed: the bins that hold blocks
  bool Closed_ = false;
  double ClosedRange_ = 0;
  double Sum_ = 0; // energies of the blocks above the absolute gate
  uint64_t Count_ = 0;
};

// The true peak's interpolators for a sample rate, as rows of 32 taps for the kernel
// InterpolatedPeaks: a row rebuilds the signal at the time t + phase / factor from the samples
// t - 15 to t + 16. None from 192 kHz: the sample peak.
//
// Flat: a Kaiser-windowed sinc of 32 taps a phase, within 0.002 dB of flat up to 0.4 of the
// sample rate: it reads a band-limited signal's own peak, and as high as meters that resample to
// 192 kHz where strong limiting leaves energy near the Nyquist frequency. 16x below 96 kHz, 8x
// below 192 kHz: a 4x grid misses the top of a peak by up to 0.06 dB on such signals, which
// ffmpeg's 192 kHz grid, finer than 4x at 44.1 kHz and below, finds. It counts only where all
// its taps lie on the signal: a file is a cut of a signal, not a signal that starts from silence.
// Libebur128 (with CeilingPeak): libebur128's 49-tap Hann-windowed sinc, 4x below 96 kHz and 2x
// below 192 kHz, read as libebur128 reads it, from silence before the first sample up to the
// last sample: a signal that starts at a high level overshoots there (0.36 dB on a sixth of the
// rate at 60 degrees).
//
struct TPeakFilters {
  TPeakFilters() = default; // none: the samples alone
  TPeakFilters(double SampleRate, bool Libebur128);
  int FlatRows = 0, Rows = 0; // rows [0, FlatRows): flat; [FlatRows, Rows): libebur128's
  int Libebur128Offset = 0;   // the first of libebur128's taps in a row of 32
  std::vector<float> Coeffs;  // Rows x 32; tap k weighs x(t + 16 - k)
  // Near, Curve, and a slack above the rounding of the single-precision sums and of the bound:
  // a few units in the last place of the largest sample under the taps.
  float Gains[3] = {0, 0, 1e-5f};
};

// The scalar rules of the meter's kernels (see kernels/Kernels.h), which every kernel set equals.
void SplitChannelsExact(const float* Frames, std::size_t Count, unsigned Channels,
                        float* const* To);
float PeakBoundsExact(const float* X, std::size_t Blocks, float* Near, float* Curve);
std::size_t PeakCandidatesExact(const float* Near, const float* Curve, std::size_t Windows,
                                const float* Gains, float Threshold, uint32_t* Found);
void InterpolatedPeaksExact(const float* X, std::size_t Count, const float* Coeffs, int Rows,
                            float* Peaks);
void KWeightLanesExact(const float* X, std::size_t Stride, std::size_t Lanes, std::size_t WarmUp,
                       const uint32_t* Parts, std::size_t Count, const double* Filter,
                       double* Sums);

// A channel's peaks so far, as amplitudes.
struct TChannelPeaks {
  float Sample = 0;     // the largest sample
  float Flat = 0;       // the flat rows' largest output or sample: the true peak
  float Libebur128 = 0; // libebur128's rows' largest output
};

// Scratch of the true peak's search.
struct TPeakScratch {
  std::vector<float> Near, Curve;
  std::vector<uint32_t> Found;
};

// The true peak's search over windows of 16 outputs t = T0 + 16 w, w < Windows, of a channel's
// samples X (X[0] is the sample at T0), all of whose outputs are counted: their taps, and the
// bounds' samples from T0 - 17 to the last window's t + 32, lie on the signal. A window whose
// bound cannot pass the flat peak so far is not interpolated.
void SearchPeaks(const TPeakFilters& Filters, const float* X, std::size_t Windows,
                 TPeakScratch& Scratch, TChannelPeaks& Peaks);

// The same output by output for the outputs T0 <= t < T1 at either end of a signal of Frames
// samples (X[0] at T0, zero outside the signal, readable from T0 - 16 to T1 + 16): each row
// counts where it counts (see TPeakFilters), the samples where they lie.
void EdgePeaks(const TPeakFilters& Filters, const float* X, int64_t T0, int64_t T1, int64_t Frames,
               TChannelPeaks& Peaks);

} // namespace ampliva::detail
