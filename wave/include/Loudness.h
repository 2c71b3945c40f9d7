// Loudness as platforms state it: integrated loudness (ITU-R BS.1770-4, EBU R128), loudness range
// (EBU Tech 3342), the loudest momentary and short-term loudness (EBU Tech 3341), true peak and
// sample peak.
//
// The meter takes interleaved frames of 32-bit floats, full scale +-1.0, in any number of calls of
// any size. Its integrated loudness, range and maxima agree with libebur128's on the same samples
// within 0.01 LU: the same K-weighting (the two filters of BS.1770, designed for the sample rate
// by the bilinear transform), 400 ms blocks every 100 ms with the absolute (-70 LUFS) and relative
// (-10 LU) gates. It passes the conformance tests of EBU Tech 3341 and 3342. Sample rates from
// 8000 to 384000 Hz. A meter is used by one thread at a time; its figures may be asked for at any
// point, and more added after.
//
// Memory per meter: a buffer of 6.4 s a channel below 96 kHz (1.1 MB at 44.1 kHz), 3.2 s below
// 192 kHz and 1.6 s above, twice that with Parallel; the histograms take 0.3 MB, with Range 0.7.
//
// Channel weights: 1.0 for the front channels, 1.41 for the surround channels, the LFE left out.
// By count (LoudnessWeights(Channels)): 5.0 is L R C Ls Rs and 5.1 is L R C LFE Ls Rs; every other
// count is weighted 1.0 a channel (a mono file is one channel of weight 1.0, as common meters do
// by default). By the channel mask of an extensible format, see LoudnessWeights below.
//
// Memory does not grow with the input: gating counts the blocks in a histogram of 0.01 LU bins
// that keeps their exact energies, so a block is misjudged only within 0.01 LU of a gate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ampliva {

// What a meter measures besides the integrated loudness and the sample peak, as flags that combine
// with |. Each figure costs only when asked for.
enum class TMeterMode : unsigned {
  Integrated = 0,        // the integrated loudness and the sample peak alone
  Range = 1u << 0,       // the loudness range
  Maxima = 1u << 1,      // the loudest momentary (400 ms) and short-term (3 s) loudness
  TruePeak = 1u << 2,    // the true peak
  CeilingPeak = 1u << 3, // the true peak and CeilingPeak
  Parallel = 1u << 4,    // a thread of its own for the K-weighting (the report's meter)
};
constexpr TMeterMode operator|(TMeterMode A, TMeterMode B) {
  return static_cast<TMeterMode>(static_cast<unsigned>(A) | static_cast<unsigned>(B));
}
// Whether Mode holds every flag of Flags.
constexpr bool Has(TMeterMode Mode, TMeterMode Flags) {
  return (static_cast<unsigned>(Mode) & static_cast<unsigned>(Flags)) ==
         static_cast<unsigned>(Flags);
}

// The figures of a signal; -infinity where there is none (silence, or no whole 400 ms block), NaN
// for a figure the meter's mode does not measure.
struct TLoudness {
  double IntegratedLufs;
  double RangeLu; // 0 where no range was measured
  double MaxMomentaryLufs;
  double MaxShortTermLufs;
  double TruePeakDbtp;
  double SamplePeakDbfs;
};

// The weight of each channel of an interleaved frame of Channels samples, by count.
std::vector<double> LoudnessWeights(unsigned Channels);
// The same by the speaker positions of a channel mask (WAVE_FORMAT_EXTENSIBLE): the n-th channel
// takes the n-th lowest bit set. Front channels (left, right, centre, left and right of centre),
// the back centre and the top channels weigh 1.0; the back and side left and right channels are
// the surrounds, 1.41 (BS.1770's weight for 60 to 120 degrees off centre, where 5.1 puts them);
// the LFE is left out. Channels beyond the mask's bits weigh 1.0 (unnamed, never taken for the
// LFE, as BS.1770 weighs a channel it knows nothing about). A mask of 0 names no positions:
// the weights by count.
std::vector<double> LoudnessWeights(unsigned Channels, uint32_t ChannelMask);

// The sample rates the meter takes: its K-weighting is derived for each of them.
inline constexpr unsigned LowestLoudnessRate = 8000, HighestLoudnessRate = 384000;
// Raises EWaveError "Sample rate R Hz is outside the loudness meter's range of 8000 to 384000 Hz."
// for any other rate. The meter's constructor calls it.
void CheckLoudnessRate(unsigned SampleRate);

// The one home of the loudness and level scales: a K-weighted mean square (summed over the
// channels with their weights) as LUFS, -0.691 + 10 x log10, and back; an amplitude as decibels,
// 20 x log10, and back. 0 is -infinity and -infinity is 0.
double EnergyToLufs(double MeanSquare);
double LufsToEnergy(double Lufs);
double AmplitudeToDb(double Amplitude);
double DbToAmplitude(double Db);

class TLoudnessMeter {
public:
  // The weights by count (LoudnessWeights), or given: one a channel, so that Weights.size() is
  // the number of channels of a frame. Raises CheckLoudnessRate's error for a rate out of range.
  TLoudnessMeter(unsigned Channels, unsigned SampleRate, TMeterMode Mode);
  TLoudnessMeter(std::vector<double> Weights, unsigned SampleRate, TMeterMode Mode);
  ~TLoudnessMeter();
  TLoudnessMeter(TLoudnessMeter&&) noexcept;
  TLoudnessMeter& operator=(TLoudnessMeter&&) noexcept;

  // Takes Frames interleaved frames.
  void Add(const float* Samples, std::size_t Frames);
  // No more frames (Add then raises std::logic_error): the figures of what was added are final,
  // and the meter lets go of its buffers, megabytes a channel, keeping only its books: for the
  // many meters an album keeps until the end.
  void Close();

  // Integrated loudness of what was added, scaled by Gain (an amplitude factor): the gates judge
  // the scaled blocks, so this is the loudness the same signal would measure after that gain.
  double Integrated(double Gain = 1.0) const;
  // The loudest momentary (400 ms) and short-term (3 s) loudness, in LUFS (Maxima): the windows
  // end every 10 ms, so a loudest window is missed by at most 5 ms of its length; the signal
  // counts as silence before its start.
  double MaxMomentary() const;
  double MaxShortTerm() const;
  // The true peak and the sample peak as amplitudes (not decibels); each figure is NaN where the
  // mode does not measure it. The true peak (TruePeak or CeilingPeak) is the largest of the
  // samples and of the signal between them, rebuilt 16x below 96 kHz and 8x below 192 kHz (the
  // sample peak above) by an interpolator flat to 0.4 of the rate, where its taps lie on the
  // signal: it reads a tone's own peak, as EBU Tech 3341's true-peak tests ask.
  double TruePeak() const;
  // The larger of the true peak and of what libebur128 reads, its 49-tap interpolator started
  // from silence before the first sample (CeilingPeak): a ceiling kept by this figure holds on
  // libebur128, which reads a file that starts at a high level above its peak, and on ffmpeg's
  // filter, which resamples to 192 kHz (on limited signals within 0.005 dB, its printed
  // precision; an 8-bit file reads up to 0.04 dB higher there, as those meters decode its codes
  // half a step lower).
  double CeilingPeak() const;
  double SamplePeak() const;
  // Gated 400 ms blocks so far (blocks above the absolute gate count, at Gain 1).
  uint64_t Blocks() const;
  TLoudness Result() const;

  friend double PooledIntegrated(std::span<const TLoudnessMeter* const> Meters, double Gain);
  friend double PooledRange(std::span<const TLoudnessMeter* const> Meters);

private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl_;
};

// The integrated loudness of several meters' signals as one programme, each scaled by Gain: the
// 400 ms blocks of all of them go through the gates together (an album's loudness).
double PooledIntegrated(std::span<const TLoudnessMeter* const> Meters, double Gain = 1.0);
// The loudness range of several meters' signals as one programme: the short-term blocks of all of
// them through the gates together (no block spans two signals). NaN where a meter measures no
// range (Range).
double PooledRange(std::span<const TLoudnessMeter* const> Meters);

} // namespace ampliva
