// The meter's parts, internal to the WaveEngine unit: the K-weighting filter, the gated block
// histogram and the true-peak interpolator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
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

private:
  static constexpr double LowestLufs = -160; // quieter blocks never pass a gate we evaluate
  static constexpr double BinLu = 0.01;
  static constexpr std::size_t BinCount = 20000; // up to +40 LUFS
  std::vector<double> Sums_;                     // energy of the blocks of each bin
  std::vector<uint64_t> Counts_;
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

private:
  static constexpr double LowestLufs = -70;
  static constexpr double BinLu = 0.001;
  static constexpr std::size_t BinCount = 110000; // up to +40 LUFS
  std::vector<uint32_t> Counts_;
  double Sum_ = 0; // energies of the blocks above the absolute gate
  uint64_t Count_ = 0;
};

// The true peak of one channel, 4x below 96 kHz and 2x below 192 kHz; at higher rates the sample
// peak. Streaming: the history of the last taps carries over between calls.
class TTruePeak {
public:
  // Flat: 32 taps a phase with a Kaiser window, flat to the upper audio band: it reads a
  // band-limited signal's own peak, and as high as meters that resample to 192 kHz where strong
  // limiting leaves energy near the Nyquist frequency. Only outputs whose taps all lie on the
  // signal count: the file is a cut of a signal, not a signal that starts from silence.
  // Libebur128: libebur128's 49-tap Hann-windowed sinc, its first outputs from silence before the
  // first sample, as libebur128 reads them: a signal that starts at a high level overshoots there
  // (0.36 dB on a sixth of the rate at 60 degrees).
  enum class TDesign { Flat, Libebur128 };
  explicit TTruePeak(double SampleRate, TDesign Design);
  // The samples a chunk holds at most: its history and sums stay in the first-level cache.
  static constexpr std::size_t ChunkFrames = 1024;
  // Takes a chunk of Count samples (at most ChunkFrames), whose largest magnitude is Largest.
  void Add(const double* Chunk, std::size_t Count, double Largest);
  double Peak() const { return Peak_; } // interpolated or sampled, whichever is larger

private:
  int Factor_ = 1;
  int PhaseTaps_ = 0;          // taps of each phase but 0
  std::vector<double> Coeffs_; // phases 1 to Factor - 1, each newest sample first
  double Gain_ = 0;            // the largest sum of a phase's tap magnitudes
  std::vector<double> Line_;   // history, then the chunk being measured
  uint64_t Unseen_ = 0;        // outputs still to be left out, their taps before the signal
  double Peak_ = 0;
};

} // namespace ampliva::detail
