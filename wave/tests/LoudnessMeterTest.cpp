// The meter against libebur128, the field's reference, and against the values the signals are
// made to have.
#include "Loudness.h"
#include "WaveErrors.h"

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
    TLoudnessMeter Meter(S.Channels, S.Rate,
                         TMeterMode::Range | TMeterMode::Maxima | TMeterMode::TruePeak);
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
    EXPECT_NEAR(Ours.MaxMomentaryLufs, Ref.MaxMomentaryLufs, 0.01);
    EXPECT_NEAR(Ours.MaxShortTermLufs, Ref.MaxShortTermLufs, 0.01);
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
      {6, 0x3F, {1, 1, 1, 0, 1.41, 1.41}},              // 5.1: L R C LFE BL BR
      {6, 0x60F, {1, 1, 1, 0, 1.41, 1.41}},             // 5.1 with side surrounds
      {8, 0x63F, {1, 1, 1, 0, 1.41, 1.41, 1.41, 1.41}}, // 7.1
      {4, 0x107, {1, 1, 1, 1}},                         // L R C and the back centre
      {3, 0x3, {1, 1, 1}},                              // a third channel without a position
      {2, 0x30, {1.41, 1.41}},                          // surrounds alone
      {6, 0, {1, 1, 1, 0, 1.41, 1.41}},                 // no positions: by count
      {3, 0x80000000u | 0x8, {0, 1, 1}},                // the LFE and a reserved bit
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(LoudnessWeights(C.Channels, C.Mask), C.Weights) << std::hex << C.Mask;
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
