// The meter against libebur128, the field's reference, and against the values the signals are
// made to have.
#include "Loudness.h"
#include "WaveErrors.h"
#include "loudness/LoudnessInternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <ebur128.h>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace ampliva {
namespace {

constexpr double Pi = std::numbers::pi;

struct TSignal {
  std::string Name;
  unsigned Channels;
  unsigned Rate;
  std::vector<float> Samples; // interleaved
  double Lufs;                // what it is made to measure (NaN: only libebur128 says)
  double TruePeakOverSample;  // dB of true peak above sample peak (NaN: only libebur128 says)
};

std::vector<float>
Frames(unsigned Channels, unsigned Rate, double Seconds,
       const std::function<double(unsigned Channel, double T, std::size_t I)>& F) {
  const auto Count = static_cast<std::size_t>(Seconds * Rate);
  std::vector<float> S(Count * Channels);
  for (std::size_t I = 0; I < Count; ++I)
    for (unsigned C = 0; C < Channels; ++C)
      S[I * Channels + C] = static_cast<float>(F(C, static_cast<double>(I) / Rate, I));
  return S;
}

double Amp(double Db) {
  return std::pow(10.0, Db / 20.0);
}

std::vector<TSignal> Signals() {
  const double Nan = std::nan("");
  std::vector<TSignal> All;
  // A 1 kHz sine in both channels at -23 dBFS measures -23.0 LUFS (the K-weighting's gain at
  // 1 kHz is what the -0.691 offset takes back).
  All.push_back({"sine_1k_stereo", 2, 48000,
                 Frames(2, 48000, 10,
                        [](unsigned, double T, std::size_t) {
                          return Amp(-23) * std::sin(2 * Pi * 1000 * T);
                        }),
                 -23.0, Nan});
  // Loud and quiet halves 20 dB apart: the quiet half falls below the relative gate, so the whole
  // measures as the loud half and the three blocks that straddle the change (0.06 LU less).
  All.push_back({"gated_halves", 2, 48000,
                 Frames(2, 48000, 20,
                        [](unsigned, double T, std::size_t) {
                          return (T < 10 ? Amp(-20) : Amp(-40)) * std::sin(2 * Pi * 1000 * T);
                        }),
                 -20.06, Nan});
  // A sine at a quarter of the sample rate sampled at 45 degrees: every sample is 0.707 of the
  // peak that lies between them, 3 dB above the sample peak.
  All.push_back({"quarter_rate_45deg", 2, 48000,
                 Frames(2, 48000, 5,
                        [](unsigned, double, std::size_t I) {
                          return 0.5 * std::sin(Pi / 2 * static_cast<double>(I) + Pi / 4);
                        }),
                 Nan, 3.01});
  // A sine at 0.4 of the sample rate whose peaks lie midway between the points of a 4x grid
  // (which reads it 0.44 dB low): its samples reach sin 72 degrees of it.
  All.push_back({"two_fifths_rate_72deg", 2, 44100,
                 Frames(2, 44100, 5,
                        [](unsigned, double, std::size_t I) {
                          return 0.5 * std::sin(0.8 * Pi * static_cast<double>(I) + 0.4 * Pi);
                        }),
                 Nan, -AmplitudeToDb(std::sin(0.4 * Pi))});
  // Mono: one channel of weight 1, so the same sine measures 3 LU below its stereo self.
  All.push_back({"sine_1k_mono", 1, 44100,
                 Frames(1, 44100, 10,
                        [](unsigned, double T, std::size_t) {
                          return Amp(-23) * std::sin(2 * Pi * 1000 * T);
                        }),
                 -26.0, Nan});
  // Six channels as L R C LFE Ls Rs (5.1): the LFE is left out and the surrounds weigh 1.41.
  All.push_back(
      {"five_one", 6, 48000,
       Frames(6, 48000, 10,
              [](unsigned C, double T, std::size_t) {
                const double Level[] = {-30, -30, -30, -6, -26, -26};
                return Amp(Level[C]) * std::sin(2 * Pi * 1000 * T);
              }),
       -0.691 + 10 * std::log10(std::pow(10.0, 0.0691) * (3 * 0.5 * Amp(-30) * Amp(-30) +
                                                          2 * 1.41 * 0.5 * Amp(-26) * Amp(-26))),
       Nan});
  // 5.0: L R C Ls Rs.
  All.push_back({"five_zero", 5, 48000,
                 Frames(5, 48000, 6,
                        [](unsigned C, double T, std::size_t) {
                          return Amp(C >= 3 ? -20 : -30) * std::sin(2 * Pi * (500 + 300 * C) * T);
                        }),
                 Nan, Nan});
  // Noise with a rising envelope at 44.1 kHz, and at 96 kHz (the 2x interpolator).
  for (unsigned Rate : {44100u, 96000u}) {
    std::mt19937 Random(Rate);
    std::normal_distribution<double> Normal(0, 0.15);
    All.push_back({"noise_" + std::to_string(Rate), 2, Rate,
                   Frames(2, Rate, 12,
                          [&](unsigned, double T, std::size_t) {
                            return std::clamp(Normal(Random) * (0.1 + T / 8), -1.0, 1.0);
                          }),
                   Nan, Nan});
  }
  // Chords and noise bursts, loud and quiet passages, over the range of rates.
  for (unsigned Rate : {8000u, 22050u, 32000u, 192000u, 384000u}) {
    std::mt19937 Random(Rate);
    std::normal_distribution<double> Normal(0, 0.1);
    All.push_back({"music_" + std::to_string(Rate), 2, Rate,
                   Frames(2, Rate, 8,
                          [&](unsigned C, double T, std::size_t) {
                            const double Tones = 0.2 * std::sin(2 * Pi * 220 * T) +
                                                 0.1 * std::sin(2 * Pi * (1500 + 200 * C) * T) +
                                                 0.05 * std::sin(2 * Pi * 3300 * T);
                            const double Burst = std::fmod(T, 1.3) < 0.2 ? Normal(Random) : 0.0;
                            return (Tones + Burst) * (T < 4 ? 1.0 : 0.1);
                          }),
                   Nan, Nan});
  }
  return All;
}

// libebur128 set up with the channels' weights.
ebur128_state* ReferenceMeter(unsigned Channels, unsigned Rate, int Mode) {
  ebur128_state* St = ebur128_init(Channels, Rate, Mode);
  const std::vector<double> W = LoudnessWeights(Channels);
  for (unsigned C = 0; C < Channels; ++C)
    ebur128_set_channel(St, C,
                        W[C] == 0  ? EBUR128_UNUSED
                        : W[C] > 1 ? EBUR128_LEFT_SURROUND
                                   : EBUR128_LEFT);
  return St;
}

// libebur128's figures; its momentary and short-term loudness are read at the end of every tenth
// of 100 ms, where the meter's windows end, and the largest kept.
TLoudness Reference(const TSignal& S, double& Range) {
  ebur128_state* St = ReferenceMeter(S.Channels, S.Rate,
                                     EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK |
                                         EBUR128_MODE_M | EBUR128_MODE_S);
  TLoudness L{};
  L.MaxMomentaryLufs = L.MaxShortTermLufs = -std::numeric_limits<double>::infinity();
  const std::size_t Total = S.Samples.size() / S.Channels, Sub = (S.Rate + 5) / 10;
  for (std::size_t Done = 0, Part = 0; Done < Total; ++Part) {
    const std::size_t Tenth = Part % 10;
    const std::size_t Whole = (Tenth + 1) * Sub / 10 - Tenth * Sub / 10;
    const std::size_t N = std::min(Whole, Total - Done);
    ebur128_add_frames_float(St, S.Samples.data() + Done * S.Channels, N);
    Done += N;
    if (N < Whole)
      break;
    double M, Short;
    ebur128_loudness_momentary(St, &M);
    ebur128_loudness_shortterm(St, &Short);
    L.MaxMomentaryLufs = std::max(L.MaxMomentaryLufs, M);
    L.MaxShortTermLufs = std::max(L.MaxShortTermLufs, Short);
  }
  ebur128_loudness_global(St, &L.IntegratedLufs);
  ebur128_loudness_range(St, &Range);
  double Tp = 0, Sp = 0;
  for (unsigned C = 0; C < S.Channels; ++C) {
    double V;
    ebur128_true_peak(St, C, &V);
    Tp = std::max(Tp, V);
    ebur128_sample_peak(St, C, &V);
    Sp = std::max(Sp, V);
  }
  L.TruePeakDbtp = AmplitudeToDb(Tp);
  L.SamplePeakDbfs = AmplitudeToDb(Sp);
  ebur128_destroy(&St);
  return L;
}

TEST(LoudnessMeter, AgreesWithLibebur128AndTheKnownValues) {
  for (const TSignal& S : Signals()) {
    SCOPED_TRACE(S.Name);
    // Fed in uneven pieces: the blocks and the interpolator carry over between calls.
    // The same on a thread of its own, which must change nothing.
    const TMeterMode Mode = TMeterMode::Range | TMeterMode::Maxima | TMeterMode::CeilingPeak;
    TLoudnessMeter Meter(S.Channels, S.Rate, Mode),
        Parallel(S.Channels, S.Rate, Mode | TMeterMode::Parallel);
    const std::size_t Total = S.Samples.size() / S.Channels;
    for (std::size_t Done = 0, Piece = 1; Done < Total; Piece = Piece * 3 % 7919 + 1) {
      const std::size_t N = std::min(Piece, Total - Done);
      Meter.Add(S.Samples.data() + Done * S.Channels, N);
      Parallel.Add(S.Samples.data() + Done * S.Channels, N);
      Done += N;
    }
    const TLoudness Ours = Meter.Result(), Threaded = Parallel.Result();
    EXPECT_EQ(Threaded.IntegratedLufs, Ours.IntegratedLufs);
    EXPECT_EQ(Threaded.RangeLu, Ours.RangeLu);
    EXPECT_EQ(Threaded.MaxMomentaryLufs, Ours.MaxMomentaryLufs);
    EXPECT_EQ(Threaded.MaxShortTermLufs, Ours.MaxShortTermLufs);
    EXPECT_EQ(Parallel.CeilingPeak(), Meter.CeilingPeak());
    double Range = 0;
    const TLoudness Ref = Reference(S, Range);
    EXPECT_NEAR(Ours.IntegratedLufs, Ref.IntegratedLufs, 0.01);
    EXPECT_NEAR(Ours.RangeLu, Range, 0.01);
    EXPECT_NEAR(Ours.MaxMomentaryLufs, Ref.MaxMomentaryLufs, 0.01);
    EXPECT_NEAR(Ours.MaxShortTermLufs, Ref.MaxShortTermLufs, 0.01);
    EXPECT_NEAR(Ours.SamplePeakDbfs, Ref.SamplePeakDbfs, 0.01);
    // The true peak reads the energy near the Nyquist frequency that libebur128's interpolator
    // damps (0.36 dB more on the noise), and not the abrupt start that libebur128 reads (0.1 dB
    // on the quarter-rate tone); the ceiling figure holds on libebur128 in every case.
    EXPECT_GE(Ours.TruePeakDbtp, Ref.TruePeakDbtp - 0.15);
    EXPECT_GE(AmplitudeToDb(Meter.CeilingPeak()), Ref.TruePeakDbtp - 1e-4);
    if (!std::isnan(S.Lufs)) {
      EXPECT_NEAR(Ours.IntegratedLufs, S.Lufs, 0.02);
    }
    if (!std::isnan(S.TruePeakOverSample)) {
      EXPECT_NEAR(Ours.TruePeakDbtp - Ours.SamplePeakDbfs, S.TruePeakOverSample, 0.01);
    }
  }
}

// --- The EBU's conformance signals (Tech 3341 and Tech 3342), synthesised at 48 kHz ---

// A stretch of a 1 kHz sine at a level in dBFS (its peak) a channel; -infinity is silence.
struct TStep {
  std::vector<double> Dbfs; // one a channel
  double Seconds;
};

// The steps one after another, the sine's phase running on through them.
std::vector<float> Steps(const std::vector<TStep>& List, unsigned Rate = 48000) {
  const std::size_t Channels = List.front().Dbfs.size();
  std::vector<float> S;
  std::size_t I = 0;
  for (const TStep& Step : List)
    for (const auto End = I + static_cast<std::size_t>(std::llround(Step.Seconds * Rate)); I < End;
         ++I)
      for (std::size_t C = 0; C < Channels; ++C)
        S.push_back(static_cast<float>(DbToAmplitude(Step.Dbfs[C]) *
                                       std::sin(2 * Pi * 1000 * static_cast<double>(I) / Rate)));
  return S;
}

TStep Stereo(double Dbfs, double Seconds) {
  return {{Dbfs, Dbfs}, Seconds};
}

constexpr double Silence = -std::numeric_limits<double>::infinity();

TLoudnessMeter Measured(const std::vector<float>& S, unsigned Channels, TMeterMode Mode,
                        unsigned Rate = 48000) {
  TLoudnessMeter Meter(Channels, Rate, Mode);
  Meter.Add(S.data(), S.size() / Channels);
  return Meter;
}

TEST(Tech3341, IntegratedLoudnessCases1To6) {
  struct TCase {
    int Number;
    std::vector<TStep> Steps;
  };
  const TCase Cases[] = {
      {1, {Stereo(-23, 20)}},
      {2, {Stereo(-33, 20)}},
      {3, {Stereo(-36, 10), Stereo(-23, 60), Stereo(-36, 10)}},
      {4, {Stereo(-72, 10), Stereo(-36, 10), Stereo(-23, 60), Stereo(-36, 10), Stereo(-72, 10)}},
      {5, {Stereo(-26, 20), Stereo(-20, 20.1), Stereo(-26, 20)}},
      {6, {{{-28, -28, -24, -30, -30}, 20}}}, // 5.0: L R C Ls Rs
  };
  for (const TCase& C : Cases) {
    const auto Channels = static_cast<unsigned>(C.Steps.front().Dbfs.size());
    const double Expected = C.Number == 2 ? -33 : -23;
    EXPECT_NEAR(Measured(Steps(C.Steps), Channels, TMeterMode::Integrated).Integrated(), Expected,
                0.1)
        << "case " << C.Number;
  }
}

// The loudest short-term (cases 9 to 11) and momentary (12 to 14) loudness: a window of the wrong
// length, or one that moves in coarse steps, misses them.
TEST(Tech3341, MaximumShortTermAndMomentaryCases9To14) {
  // 9 and 12: every 3 s (400 ms) window holds one period of a loud and a quiet part.
  std::vector<TStep> Nine, Twelve;
  for (int K = 0; K < 20; ++K)
    Nine.insert(Nine.end(), {Stereo(-20, 1.34), Stereo(-30, 1.66)});
  for (int K = 0; K < 25; ++K)
    Twelve.insert(Twelve.end(), {Stereo(-20, 0.18), Stereo(-30, 0.22)});
  EXPECT_NEAR(Measured(Steps(Nine), 2, TMeterMode::Maxima).MaxShortTerm(), -23, 0.1);
  EXPECT_NEAR(Measured(Steps(Twelve), 2, TMeterMode::Maxima).MaxMomentary(), -23, 0.1);
  // 10 and 13: a burst as long as the window, at 20 offsets that fall between window ends.
  for (int I = 0; I < 20; ++I) {
    const TLoudnessMeter Ten =
        Measured(Steps({Stereo(Silence, 0.15 * I), Stereo(-23, 3), Stereo(Silence, 1)}), 2,
                 TMeterMode::Maxima);
    EXPECT_NEAR(Ten.MaxShortTerm(), -23, 0.1) << "case 10, offset " << I;
    const TLoudnessMeter Thirteen =
        Measured(Steps({Stereo(Silence, 0.02 * I), Stereo(-23, 0.4), Stereo(Silence, 1)}), 2,
                 TMeterMode::Maxima);
    EXPECT_NEAR(Thirteen.MaxMomentary(), -23, 0.1) << "case 13, offset " << I;
  }
  // 11 and 14: the same bursts 1 dB louder each time in one signal, the maximum read as it runs.
  TLoudnessMeter Eleven(2, 48000, TMeterMode::Maxima), Fourteen(2, 48000, TMeterMode::Maxima);
  for (int I = 0; I < 20; ++I) {
    const auto Short =
        Steps({Stereo(Silence, 0.15 * I), Stereo(-38 + I, 3), Stereo(Silence, 3 - 0.15 * I)});
    Eleven.Add(Short.data(), Short.size() / 2);
    EXPECT_NEAR(Eleven.MaxShortTerm(), -38 + I, 0.1) << "case 11, segment " << I;
    const auto Momentary =
        Steps({Stereo(Silence, 0.02 * I), Stereo(-38 + I, 0.4), Stereo(Silence, 0.4 - 0.02 * I)});
    Fourteen.Add(Momentary.data(), Momentary.size() / 2);
    EXPECT_NEAR(Fourteen.MaxMomentary(), -38 + I, 0.1) << "case 14, segment " << I;
  }
}

// Cases 15 to 19: tones whose peaks lie between the samples, read at +0.2/-0.4 dB of their own
// peak. The ceiling figure also holds on libebur128, whose interpolator starts from silence and
// reads these signals' abrupt starts up to 0.65 dB above their peak.
TEST(Tech3341, TruePeakCases15To19) {
  struct TCase {
    int Number;
    double Cycle; // of the sample rate
    double Amplitude, Degrees;
  };
  const TCase Cases[] = {{15, 1.0 / 4, 0.5, 0},
                         {16, 1.0 / 4, 0.5, 45},
                         {17, 1.0 / 6, 0.5, 60},
                         {18, 1.0 / 8, 0.5, 67.5},
                         {19, 1.0 / 4, 1.41, 45}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE("case " + std::to_string(C.Number));
    const auto S = Frames(2, 48000, 2, [&](unsigned, double, std::size_t I) {
      return C.Amplitude *
             std::sin(2 * Pi * C.Cycle * static_cast<double>(I) + C.Degrees * Pi / 180);
    });
    const TLoudnessMeter Meter = Measured(S, 2, TMeterMode::CeilingPeak);
    const double Peak = AmplitudeToDb(Meter.TruePeak()), Expected = AmplitudeToDb(C.Amplitude);
    EXPECT_LE(Peak, Expected + 0.2);
    EXPECT_GE(Peak, Expected - 0.4);
    EXPECT_NEAR(Peak, Expected, 0.01); // the flat interpolator meets the peak itself
    ebur128_state* St = ReferenceMeter(2, 48000, EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(St, S.data(), S.size() / 2);
    double Reference = 0;
    ebur128_true_peak(St, 0, &Reference);
    ebur128_destroy(&St);
    EXPECT_GE(AmplitudeToDb(Meter.CeilingPeak()), AmplitudeToDb(Reference) - 1e-4);
    // These tones start and end at full level, abruptly: ffmpeg's ebur128, which resamples the
    // whole file, reads case 15 0.42 dB above its peak (-5.6 dBTP for -6.02). The ceiling counts
    // the edges at least as high.
    if (C.Number == 15) {
      EXPECT_GE(AmplitudeToDb(Meter.CeilingPeak()), Expected + 0.42);
    }
  }
}

TEST(Tech3342, LoudnessRangeCases1To4) {
  struct TCase {
    int Number;
    std::vector<double> Dbfs; // 20 s each
    double Range;
  };
  const TCase Cases[] = {{1, {-20, -30}, 10},
                         {2, {-20, -15}, 5},
                         {3, {-40, -20}, 20},
                         {4, {-50, -35, -20, -35, -50}, 15}};
  for (const TCase& C : Cases) {
    std::vector<TStep> List;
    for (double Level : C.Dbfs)
      List.push_back(Stereo(Level, 20));
    EXPECT_NEAR(Measured(Steps(List), 2, TMeterMode::Range).Result().RangeLu, C.Range, 1)
        << "case " << C.Number;
  }
}

// An album: the blocks of all its tracks gated together, as libebur128 pools its states, after a
// gain as well. A quiet track's blocks fall under the pooled relative gate that its own would pass.
TEST(LoudnessMeter, PooledTracksAreGatedAsOneProgramme) {
  const std::vector<std::vector<float>> Tracks = {
      Frames(2, 44100, 8,
             [](unsigned, double T, std::size_t) {
               return Amp(-18) * std::sin(2 * Pi * 440 * T) *
                      (0.6 + 0.4 * std::sin(2 * Pi * 0.3 * T));
             }),
      Frames(2, 44100, 5,
             [](unsigned C, double T, std::size_t) {
               return Amp(C == 0 ? -31 : -33) * std::sin(2 * Pi * 3000 * T);
             }),
      Frames(2, 44100, 0.3, [](unsigned, double T, std::size_t) { // no whole block
        return 0.5 * std::sin(2 * Pi * 1000 * T);
      })};
  std::vector<TLoudnessMeter> Meters;
  std::vector<const TLoudnessMeter*> Ours;
  std::vector<ebur128_state*> States;
  Meters.reserve(Tracks.size());
  for (const auto& T : Tracks) {
    Meters.emplace_back(2, 44100, TMeterMode::Integrated);
    Meters.back().Add(T.data(), T.size() / 2);
    Ours.push_back(&Meters.back());
    States.push_back(ReferenceMeter(2, 44100, EBUR128_MODE_I));
    ebur128_add_frames_float(States.back(), T.data(), T.size() / 2);
  }
  double Pooled = 0;
  ebur128_loudness_global_multiple(States.data(), States.size(), &Pooled);
  EXPECT_NEAR(PooledIntegrated(Ours), Pooled, 0.01);
  EXPECT_LT(PooledIntegrated(Ours), Meters[0].Integrated() - 1);
  // A gain moves the gates with the blocks: -50 dB leaves the second track under -70 LUFS.
  EXPECT_NEAR(PooledIntegrated(Ours, Amp(-50)), Meters[0].Integrated(Amp(-50)), 0.01);
  EXPECT_NEAR(PooledIntegrated(std::span(Ours).first(1), Amp(6)), Meters[0].Integrated() + 6, 0.01);
  for (ebur128_state* St : States)
    ebur128_destroy(&St);
}

TEST(LoudnessMeter, WeightsByChannelMask) {
  struct TCase {
    unsigned Channels;
    uint32_t Mask;
    std::vector<double> Weights;
  };
  const TCase Cases[] = {
      {6, 0x3F, {1, 1, 1, 0, 1.41, 1.41}},              // L R C LFE BL BR (5.1)
      {6, 0x60F, {1, 1, 1, 0, 1.41, 1.41}},             // 5.1 with side surrounds
      {8, 0x63F, {1, 1, 1, 0, 1.41, 1.41, 1.41, 1.41}}, // seven and the LFE
      {4, 0x107, {1, 1, 1, 1}},                         // L R C and the back centre
      {3, 0x3, {1, 1, 1}},                              // a third channel without a position
      {2, 0x30, {1.41, 1.41}},                          // surrounds alone
      {6, 0, {1, 1, 1, 0, 1.41, 1.41}},                 // no positions: by count
      {3, 0x80000000u | 0x8, {0, 1, 1}},                // the LFE and a reserved bit
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(LoudnessWeights(C.Channels, C.Mask), C.Weights) << std::hex << C.Mask;
}

// The K-weighting of every rate against the standard's curve (the 48 kHz filter of BS.1770) from
// 20 Hz to 20 kHz or 0.45 of the rate: both biquads stable, the gain at 1 kHz (where a sine's
// loudness is defined) within 0.05 dB. The bilinear design, libebur128's too, bends the curve
// towards the Nyquist frequency: up to 0.5 dB at 2.4 kHz at 8 kHz, 0.03 dB at 32 kHz and above.
TEST(LoudnessMeter, KWeightingFollowsTheStandardCurveAtEveryRate) {
  const auto Gain = [](const detail::TKWeighting& W, double Hz, double Rate) {
    const std::complex<double> Z = std::polar(1.0, -2 * Pi * Hz / Rate);
    double Product = 1;
    for (const auto& B : {W.Shelf, W.HighPass})
      Product *= std::abs((B.B0 + B.B1 * Z + B.B2 * Z * Z) / (1.0 + B.A1 * Z + B.A2 * Z * Z));
    return AmplitudeToDb(Product);
  };
  const detail::TKWeighting Curve = detail::TKWeighting::ForRate(48000);
  const std::pair<double, double> RatesAndTolerances[] = {
      {8000, 0.51},  {11025, 0.3}, {16000, 0.16}, {22050, 0.09},  {32000, 0.05},
      {44100, 0.05}, {48000, 0},   {96000, 0.05}, {192000, 0.05}, {384000, 0.05}};
  for (const auto& [Rate, Tolerance] : RatesAndTolerances) {
    SCOPED_TRACE(Rate);
    const detail::TKWeighting W = detail::TKWeighting::ForRate(Rate);
    for (const auto& B : {W.Shelf, W.HighPass}) { // the poles inside the unit circle
      EXPECT_LT(std::fabs(B.A2), 1.0);
      EXPECT_LT(std::fabs(B.A1), 1.0 + B.A2);
    }
    EXPECT_NEAR(Gain(W, 1000, Rate), Gain(Curve, 1000, 48000), 0.05);
    for (double Hz = 20; Hz <= std::min(20000.0, 0.45 * Rate); Hz *= 1.01)
      EXPECT_NEAR(Gain(W, Hz, Rate), Gain(Curve, Hz, 48000), Tolerance + 1e-9) << Hz << " Hz";
  }
}

TEST(LoudnessMeter, RatesOutsideItsRangeAreRefused) {
  for (const unsigned Rate : {8000u, 11025u, 384000u})
    EXPECT_NO_THROW(TLoudnessMeter(2, Rate, TMeterMode::TruePeak)) << Rate;
  for (const unsigned Rate : {0u, 4000u, 7999u, 384001u, 768000u}) {
    try {
      TLoudnessMeter(2, Rate, TMeterMode::Integrated);
      ADD_FAILURE() << Rate;
    } catch (const EWaveError& E) {
      EXPECT_EQ(E.Message(), "Sample rate " + std::to_string(Rate) +
                                 " Hz is outside the loudness meter's range of 8000 to 384000 Hz.");
    }
  }
}

// The figures may be asked for at any point, from the first frame on, and more added after: what
// a question measures of the unfinished end is not kept, so the end result is the same (up to
// the rounding of the K-weighting's other lanes) as a meter's that was never asked.
TEST(LoudnessMeter, QuestionsInTheMiddleChangeNothing) {
  std::mt19937 Random(11);
  std::normal_distribution<double> Normal(0, 0.2);
  const auto S = Frames(2, 44100, 20, [&](unsigned C, double T, std::size_t) {
    return T > 7 && T < 8 ? 0.0
                          : Normal(Random) * (C ? 0.5 : 1.0) + 0.3 * std::sin(2 * Pi * 997 * T);
  });
  const TMeterMode Mode =
      TMeterMode::Range | TMeterMode::Maxima | TMeterMode::CeilingPeak | TMeterMode::Parallel;
  TLoudnessMeter Asked(2, 44100, Mode), Quiet(2, 44100, Mode);
  const std::size_t Total = S.size() / 2;
  for (std::size_t Done = 0, Piece = 1; Done < Total;
       Piece = Piece < 1000 ? Piece * 2 + 1 : Piece * 7 % 50021) {
    const std::size_t N = std::min(Piece, Total - Done);
    Asked.Add(S.data() + 2 * Done, N);
    Done += N;
    const TLoudness Now = Asked.Result();
    EXPECT_GE(Asked.CeilingPeak(), Asked.TruePeak()) << Done;
    EXPECT_GE(Now.TruePeakDbtp, Now.SamplePeakDbfs) << Done;
  }
  Quiet.Add(S.data(), Total);
  const TLoudness A = Asked.Result(), Q = Quiet.Result();
  EXPECT_NEAR(A.IntegratedLufs, Q.IntegratedLufs, 1e-6);
  EXPECT_NEAR(A.RangeLu, Q.RangeLu, 0.001); // a bin of its histogram
  EXPECT_NEAR(A.MaxMomentaryLufs, Q.MaxMomentaryLufs, 1e-6);
  EXPECT_NEAR(A.MaxShortTermLufs, Q.MaxShortTermLufs, 1e-6);
  EXPECT_EQ(A.TruePeakDbtp, Q.TruePeakDbtp);
  EXPECT_EQ(A.SamplePeakDbfs, Q.SamplePeakDbfs);
  EXPECT_EQ(Asked.CeilingPeak(), Quiet.CeilingPeak());
  // Closed, a meter keeps every figure and takes no more frames; its compacted blocks gate with
  // another meter's as before.
  const double Ceiling = Quiet.CeilingPeak(), Louder = Quiet.Integrated(2.0);
  const TLoudnessMeter* const Both[] = {&Quiet, &Asked};
  const double Pooled = PooledIntegrated(Both, 0.3);
  Quiet.Close();
  EXPECT_EQ(PooledIntegrated(Both, 0.3), Pooled);
  const TLoudness C = Quiet.Result();
  EXPECT_EQ(C.IntegratedLufs, Q.IntegratedLufs);
  EXPECT_EQ(C.RangeLu, Q.RangeLu);
  EXPECT_EQ(C.MaxShortTermLufs, Q.MaxShortTermLufs);
  EXPECT_EQ(C.TruePeakDbtp, Q.TruePeakDbtp);
  EXPECT_EQ(Quiet.CeilingPeak(), Ceiling);
  EXPECT_EQ(Quiet.Integrated(2.0), Louder);
  EXPECT_THROW(Quiet.Add(S.data(), 10), std::logic_error);
}

TEST(LoudnessMeter, GainMovesTheGatesWithTheBlocks) {
  // Half the signal at -60 LUFS, half at -75: after +10 dB the quieter half passes the absolute
  // gate, and the relative gate (-10 LU) then still keeps it out, as a meter of the louder signal
  // would. The blocks that straddle the change count at either gain (0.06 LU less).
  const auto S = Frames(2, 48000, 20, [](unsigned, double T, std::size_t) {
    return (T < 10 ? Amp(-60) : Amp(-75)) * std::sin(2 * Pi * 1000 * T);
  });
  TLoudnessMeter Meter(2, 48000, TMeterMode::Integrated);
  Meter.Add(S.data(), S.size() / 2);
  EXPECT_NEAR(Meter.Integrated(), -60.06, 0.02);
  EXPECT_NEAR(Meter.Integrated(Amp(10)), -50.06, 0.02);
  // At -20 dB the louder half falls below the absolute gate too: nothing left.
  EXPECT_TRUE(std::isinf(Meter.Integrated(Amp(-20))));
}

TEST(LoudnessMeter, SilenceAndShortInputsHaveNoLoudness) {
  TLoudnessMeter Silent(2, 44100, TMeterMode::Range | TMeterMode::TruePeak);
  const std::vector<float> Zeros(2 * 44100, 0.0f);
  Silent.Add(Zeros.data(), 44100);
  EXPECT_TRUE(std::isinf(Silent.Result().IntegratedLufs));
  EXPECT_TRUE(std::isinf(Silent.Result().TruePeakDbtp));
  EXPECT_EQ(Silent.Result().RangeLu, 0.0);

  // 399 ms: no whole 400 ms block.
  const auto Short = Frames(1, 48000, 0.399, [](unsigned, double T, std::size_t) {
    return 0.5 * std::sin(2 * Pi * 1000 * T);
  });
  TLoudnessMeter Meter(1, 48000, TMeterMode::Integrated);
  Meter.Add(Short.data(), Short.size());
  EXPECT_TRUE(std::isinf(Meter.Integrated()));
  EXPECT_EQ(Meter.Blocks(), 0u);
  EXPECT_NEAR(Meter.Result().SamplePeakDbfs, AmplitudeToDb(0.5), 0.001);
  // Figures the mode does not ask for are not measured.
  EXPECT_TRUE(std::isnan(Meter.TruePeak()));
  EXPECT_TRUE(std::isnan(Meter.CeilingPeak()));
  EXPECT_TRUE(std::isnan(Meter.Result().MaxMomentaryLufs));
}

// Regression: float input near the single's range squares to an infinite energy, whose bin in the
// loudness range's histogram was an undefined conversion of infinity to an index (found by the
// fuzz target). Such input measures as infinitely loud, and nothing undefined happens.
TEST(LoudnessMeter, InfiniteEnergiesFallIntoNoUndefinedBin) {
  for (const float Value : {3e38f, std::numeric_limits<float>::infinity()}) {
    std::vector<float> S(2 * 48000 * 4, 0.25f);
    for (std::size_t I = 0; I < S.size(); I += 7)
      S[I] = (I / 7) % 2 ? Value : -Value;
    TLoudnessMeter Meter(2, 48000, TMeterMode::Range | TMeterMode::CeilingPeak);
    Meter.Add(S.data(), S.size() / 2);
    const TLoudness L = Meter.Result();
    EXPECT_FALSE(std::isfinite(L.IntegratedLufs) && L.IntegratedLufs < 100);
    EXPECT_FALSE(std::isfinite(Meter.Integrated(0.0)) && Meter.Integrated(0.0) > -1000);
    EXPECT_GE(L.SamplePeakDbfs, 700);
  }
}

} // namespace
} // namespace ampliva
