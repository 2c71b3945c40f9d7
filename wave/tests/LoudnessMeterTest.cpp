// The meter against libebur128, the field's reference, and against the values the signals are
// made to have.
#include "Loudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ebur128.h>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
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
  return All;
}

TLoudness Reference(const TSignal& S, double& Range) {
  ebur128_state* St =
      ebur128_init(S.Channels, S.Rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
  const std::vector<double> W = LoudnessWeights(S.Channels);
  for (unsigned C = 0; C < S.Channels; ++C)
    ebur128_set_channel(St, C,
                        W[C] == 0  ? EBUR128_UNUSED
                        : W[C] > 1 ? EBUR128_LEFT_SURROUND
                                   : EBUR128_LEFT);
  ebur128_add_frames_float(St, S.Samples.data(), S.Samples.size() / S.Channels);
  TLoudness L{};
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
    TLoudnessMeter Meter(S.Channels, S.Rate, true);
    const std::size_t Total = S.Samples.size() / S.Channels;
    for (std::size_t Done = 0, Piece = 1; Done < Total; Piece = Piece * 3 % 7919 + 1) {
      const std::size_t N = std::min(Piece, Total - Done);
      Meter.Add(S.Samples.data() + Done * S.Channels, N);
      Done += N;
    }
    const TLoudness Ours = Meter.Result();
    double Range = 0;
    const TLoudness Ref = Reference(S, Range);
    EXPECT_NEAR(Ours.IntegratedLufs, Ref.IntegratedLufs, 0.01);
    EXPECT_NEAR(Ours.RangeLu, Range, 0.01);
    EXPECT_NEAR(Ours.TruePeakDbtp, Ref.TruePeakDbtp, 0.01);
    EXPECT_NEAR(Ours.SamplePeakDbfs, Ref.SamplePeakDbfs, 0.01);
    if (!std::isnan(S.Lufs)) {
      EXPECT_NEAR(Ours.IntegratedLufs, S.Lufs, 0.02);
    }
    if (!std::isnan(S.TruePeakOverSample)) {
      EXPECT_NEAR(Ours.TruePeakDbtp - Ours.SamplePeakDbfs, S.TruePeakOverSample, 0.15);
    }
  }
}

TEST(LoudnessMeter, GainMovesTheGatesWithTheBlocks) {
  // Half the signal at -60 LUFS, half at -75: after +10 dB the quieter half passes the absolute
  // gate, and the relative gate (-10 LU) then still keeps it out, as a meter of the louder signal
  // would. The blocks that straddle the change count at either gain (0.06 LU less).
  const auto S = Frames(2, 48000, 20, [](unsigned, double T, std::size_t) {
    return (T < 10 ? Amp(-60) : Amp(-75)) * std::sin(2 * Pi * 1000 * T);
  });
  TLoudnessMeter Meter(2, 48000);
  Meter.Add(S.data(), S.size() / 2);
  EXPECT_NEAR(Meter.Integrated(), -60.06, 0.02);
  EXPECT_NEAR(Meter.Integrated(Amp(10)), -50.06, 0.02);
  // At -20 dB the louder half falls below the absolute gate too: nothing left.
  EXPECT_TRUE(std::isinf(Meter.Integrated(Amp(-20))));
}

TEST(LoudnessMeter, SilenceAndShortInputsHaveNoLoudness) {
  TLoudnessMeter Silent(2, 44100, true);
  const std::vector<float> Zeros(2 * 44100, 0.0f);
  Silent.Add(Zeros.data(), 44100);
  EXPECT_TRUE(std::isinf(Silent.Result().IntegratedLufs));
  EXPECT_TRUE(std::isinf(Silent.Result().TruePeakDbtp));
  EXPECT_EQ(Silent.Result().RangeLu, 0.0);

  // 399 ms: no whole 400 ms block.
  const auto Short = Frames(1, 48000, 0.399, [](unsigned, double T, std::size_t) {
    return 0.5 * std::sin(2 * Pi * 1000 * T);
  });
  TLoudnessMeter Meter(1, 48000);
  Meter.Add(Short.data(), Short.size());
  EXPECT_TRUE(std::isinf(Meter.Integrated()));
  EXPECT_EQ(Meter.Blocks(), 0u);
  EXPECT_NEAR(Meter.Result().SamplePeakDbfs, AmplitudeToDb(0.5), 0.001);
}

// Regression: float input near the single's range squares to an infinite energy, whose bin in the
// loudness range's histogram was an undefined conversion of infinity to an index (found by the
// fuzz target). Such input measures as infinitely loud, and nothing undefined happens.
TEST(LoudnessMeter, InfiniteEnergiesFallIntoNoUndefinedBin) {
  for (const float Value : {3e38f, std::numeric_limits<float>::infinity()}) {
    std::vector<float> S(2 * 48000 * 4, 0.25f);
    for (std::size_t I = 0; I < S.size(); I += 7)
      S[I] = (I / 7) % 2 ? Value : -Value;
    TLoudnessMeter Meter(2, 48000, true, true);
    Meter.Add(S.data(), S.size() / 2);
    const TLoudness L = Meter.Result();
    EXPECT_FALSE(std::isfinite(L.IntegratedLufs) && L.IntegratedLufs < 100);
    EXPECT_FALSE(std::isfinite(Meter.Integrated(0.0)) && Meter.Integrated(0.0) > -1000);
    EXPECT_GE(L.SamplePeakDbfs, 700);
  }
}

} // namespace
} // namespace ampliva
