// Loudness as platforms state it: integrated loudness (ITU-R BS.1770-4, EBU R128), loudness range
// (EBU Tech 3342), true peak (4x oversampled below 96 kHz, 2x below 192 kHz) and sample peak.
//
// The meter takes interleaved frames of 32-bit floats, full scale +-1.0, in any number of calls.
// Its figures agree with libebur128's on the same samples: the same K-weighting (the two filters
// of BS.1770 designed for the sample rate), 400 ms blocks every 100 ms with the absolute (-70 LUFS)
// and relative (-10 LU) gates, and libebur128's 49-tap interpolator for the true peak.
//
// Channel weights: 1.0 for the front channels, 1.41 for the surround channels of 5.0
// (L R C Ls Rs) and 5.1 (L R C LFE Ls Rs), the LFE left out; every other layout is weighted 1.0 a
// channel (a mono file is one channel of weight 1.0, as common meters do by default).
//
// Memory does not grow with the input: gating counts the blocks in a histogram of 0.01 LU bins
// that keeps their exact energies, so a block is misjudged only within 0.01 LU of a gate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ampliva {

// The figures of a signal; -infinity where there is none (silence, or no whole 400 ms block).
struct TLoudness {
  double IntegratedLufs;
  double RangeLu; // 0 where no range was measured
  double TruePeakDbtp;
  double SamplePeakDbfs;
};

// The weight of each channel of an interleaved frame of Channels samples.
std::vector<double> LoudnessWeights(unsigned Channels);

class TLoudnessMeter {
public:
  // Range: also measure the loudness range. Ceiling: also follow the signal between its samples
  // with a longer interpolator (CeilingPeak), at about twice the cost of the true peak.
  TLoudnessMeter(unsigned Channels, unsigned SampleRate, bool Range = false, bool Ceiling = false);
  ~TLoudnessMeter();
  TLoudnessMeter(TLoudnessMeter&&) noexcept;
  TLoudnessMeter& operator=(TLoudnessMeter&&) noexcept;

  // Takes Frames interleaved frames.
  void Add(const float* Samples, std::size_t Frames);

  // Integrated loudness of what was added, scaled by Gain (an amplitude factor): the gates judge
  // the scaled blocks, so this is the loudness the same signal would measure after that gain.
  double Integrated(double Gain = 1.0) const;
  // The true peak and the sample peak as amplitudes (not decibels).
  double TruePeak() const;
  // The larger of the true peak and what the longer interpolator finds (with Ceiling): strong
  // limiting leaves energy near the Nyquist frequency, which libebur128's short interpolator
  // damps, so it reads lower peaks there than meters that resample to 192 kHz (by 0.15 to
  // 0.65 dB on the limited outputs we measured). A ceiling kept by this figure holds on those
  // meters too.
  double CeilingPeak() const;
  double SamplePeak() const;
  // Gated 400 ms blocks so far (blocks above the absolute gate count, at Gain 1).
  uint64_t Blocks() const;
  TLoudness Result() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl_;
};

// 20 x log10 of an amplitude, -infinity for 0.
double AmplitudeToDb(double Amplitude);

} // namespace ampliva
