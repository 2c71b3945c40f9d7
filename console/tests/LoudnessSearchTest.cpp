// The loudness search on model outputs: a fixed set of sample magnitudes through the curve, with
// the loudness of their mean square and a peak that overshoots the largest sample as the curve
// saturates (as band-limited peaks between samples do), optionally rounded to 8-bit codes.
#include "loudness/LoudnessSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace ampliva {
namespace {

double Db(double A) {
  return 20 * std::log10(A);
}
double Amp(double Db) {
  return std::pow(10.0, Db / 20);
}

struct TModel {
  std::vector<double> X;  // sample magnitudes
  double Overshoot = 0.1; // the unit peak's rise over the largest sample at full saturation
  double Bend = 3;        // the boost x peak by which the overshoot has grown
  bool Rounded = false;   // outputs rounded to 8-bit codes

  double SamplePeak() const { return *std::max_element(X.begin(), X.end()); }
  double Sample(double B, double L, double V) const {
    const double Y = L * std::tanh(B * V);
    return Rounded ? std::round(Y * 128) / 128 : Y;
  }
  double Lufs(double B, double L) const {
    double Sum = 0;
    for (double V : X)
      Sum += Sample(B, L, V) * Sample(B, L, V);
    return -0.691 + 10 * std::log10(Sum / X.size());
  }
  double Peak(double B, double L) const {
    const double Saturation = std::tanh(B * SamplePeak() / Bend);
    return Sample(B, L, SamplePeak()) * (1 + Overshoot * std::pow(Saturation, 4));
  }
  TCandidateFigures Measure(TFactors F, double Ceiling, double Target) const {
    TCandidateFigures R;
    R.Factors = F;
    R.Lufs = Lufs(F.Boost, F.Limit);
    R.Peak = Peak(F.Boost, F.Limit);
    R.LufsAtCeiling = R.Lufs + Db(Ceiling / R.Peak);
    R.GainToTarget = Amp(Target - R.Lufs);
    return R;
  }
};

// Speech-like magnitudes: mostly quiet, a few loud, scaled to a peak.
TModel Speech(double PeakDb, double Overshoot = 0.1) {
  std::mt19937 Random(11);
  std::exponential_distribution<double> Laplace(4.0);
  TModel M;
  for (int I = 0; I < 2000; ++I)
    M.X.push_back(Laplace(Random));
  const double Scale = Amp(PeakDb) / M.SamplePeak();
  for (double& V : M.X)
    V *= Scale;
  M.Overshoot = Overshoot;
  return M;
}

struct TRun {
  TLoudnessSearch::TState State;
  TFactors Answer;
  double Loudest;
  unsigned Rounds = 0, Measured = 0;
};

TRun Search(const TModel& M, double Target, double CeilingDb, bool Predictable = true,
            bool Guess = false) {
  TSearchSetup S;
  S.Target = Target;
  S.Ceiling = Amp(CeilingDb - 0.1);
  S.PeakLimit = Amp(CeilingDb - 0.05);
  S.InputPeak = M.SamplePeak();
  S.InputSamplePeak = M.SamplePeak();
  const float PlainBoost = 1.0f / 1024;
  S.PlainAtCeiling = M.Lufs(1, 1) + Db(S.Ceiling / M.SamplePeak());
  const double Gain = std::min(Amp(Target - M.Lufs(1, 1)), S.Ceiling / M.SamplePeak());
  S.Plain = {PlainBoost, static_cast<float>(Gain / PlainBoost)};
  S.Predictable = Predictable;
  if (Guess) {
    // The levels a part of the input shows, and an output that may be written again.
    for (std::size_t I = 0; I < M.X.size(); I += 8)
      S.Levels.push_back({M.X[I], 1.0});
    S.Rewritable = true;
  }
  TLoudnessSearch Search(S);
  TRun R{};
  while (Search.State() == TLoudnessSearch::TState::Measure) {
    std::vector<TCandidateFigures> Figures;
    for (TFactors F : Search.Candidates())
      Figures.push_back(M.Measure(F, S.Ceiling, Target));
    ++R.Rounds;
    Search.Take(Figures);
  }
  R.State = Search.State();
  R.Answer = Search.Answer();
  R.Loudest = Search.Loudest();
  R.Measured = Search.Measured();
  return R;
}

using TState = TLoudnessSearch::TState;

TEST(LoudnessSearch, APlainGainNeedsNoCandidate) {
  const TModel M = Speech(-1);
  const TRun R = Search(M, M.Lufs(1, 1) - 3, -1);
  ASSERT_EQ(R.State, TState::Found);
  EXPECT_EQ(R.Measured, 0u);
  EXPECT_EQ(R.Answer.Boost, 1.0f / 1024);
}

// Targets from a little above the plain gain's reach to far into the bend, at two ceilings: the
// answer's own figures land within 0.02 LU under the peak limit, in a few rounds.
TEST(LoudnessSearch, LandsOnTheTargetUnderTheCeiling) {
  const TModel M = Speech(-6);
  for (double CeilingDb : {-1.0, -3.0}) {
    const double Plain = M.Lufs(1, 1) + Db(Amp(CeilingDb - 0.1) / M.SamplePeak());
    for (double Rise : {0.05, 0.5, 2.0, 5.0, 9.0}) {
      const double Target = Plain + Rise;
      SCOPED_TRACE(::testing::Message() << "ceiling " << CeilingDb << " rise " << Rise);
      const TRun R = Search(M, Target, CeilingDb);
      ASSERT_EQ(R.State, TState::Found);
      EXPECT_NEAR(M.Lufs(R.Answer.Boost, R.Answer.Limit), Target, 0.02);
      EXPECT_LE(M.Peak(R.Answer.Boost, R.Answer.Limit), Amp(CeilingDb - 0.05));
      EXPECT_LE(R.Rounds, 5u);
    }
  }
}

// With the input's levels for a first guess, the first round closes around the target, and for an
// output that may be written again the answer between the two is taken without a round of its
// own: it still lands within the tolerance, under the peak limit.
TEST(LoudnessSearch, AGuessFromTheLevelsAndAnAnswerBetweenCloseCandidates) {
  const TModel M = Speech(-6);
  const double Plain = M.Lufs(1, 1) + Db(Amp(-1.1) / M.SamplePeak());
  unsigned OneRound = 0;
  for (double Rise : {0.5, 1.0, 2.0, 3.0, 5.0}) {
    SCOPED_TRACE(Rise);
    const TRun R = Search(M, Plain + Rise, -1, true, true);
    ASSERT_EQ(R.State, TState::Found);
    EXPECT_NEAR(M.Lufs(R.Answer.Boost, R.Answer.Limit), Plain + Rise, 0.05);
    EXPECT_LE(M.Peak(R.Answer.Boost, R.Answer.Limit), Amp(-1.05));
    EXPECT_LE(R.Rounds, 3u);
    OneRound += R.Rounds == 1;
  }
  EXPECT_GE(OneRound, 3u);
}

// The same input 26 dB quieter takes the same candidates, boosts 20 times larger: the same
// outputs.
TEST(LoudnessSearch, AQuietInputReachesWhatItsLoudSelfReaches) {
  const TModel Loud = Speech(0);
  TModel Quiet = Loud;
  for (double& V : Quiet.X)
    V *= Amp(-26);
  for (double Target : {-16.0, -12.0, -9.0}) {
    const TRun A = Search(Loud, Target, -1);
    const TRun B = Search(Quiet, Target, -1);
    ASSERT_EQ(A.State, TState::Found);
    ASSERT_EQ(B.State, TState::Found);
    EXPECT_EQ(A.Measured, B.Measured);
    EXPECT_NEAR(Loud.Lufs(A.Answer.Boost, A.Answer.Limit),
                Quiet.Lufs(B.Answer.Boost, B.Answer.Limit), 0.02);
  }
}

// Where the peak's overshoot grows faster than the loudness, the loudness under the ceiling peaks
// inside: a target above that maximum is out of reach with the maximum named, and the named
// maximum itself is reached.
TEST(LoudnessSearch, NamesAReachableMaximumWhereLoudnessFallsAgain) {
  // Drum hits: few quiet samples, so the loudness saturates early; the peak's overshoot keeps
  // growing with the bend.
  TModel M;
  for (int I = 0; I < 500; ++I)
    M.X.push_back(0.7 * (0.4 + 0.6 * I / 499.0));
  M.Overshoot = 1.0;
  M.Bend = 20;
  double Max = -1e9;
  for (double Beta = 0.1; Beta < 2e4; Beta *= 1.01) {
    const double B = Beta / M.SamplePeak();
    Max = std::max(Max, M.Lufs(B, 1) + Db(Amp(-1.1) / M.Peak(B, 1)));
  }
  const TRun Far = Search(M, Max + 1, -1);
  ASSERT_EQ(Far.State, TState::OutOfReach);
  EXPECT_LE(Far.Loudest, Max);
  EXPECT_GE(Far.Loudest, Max - 0.03);
  const TRun Named = Search(M, Far.Loudest, -1);
  ASSERT_EQ(Named.State, TState::Found);
  EXPECT_NEAR(M.Lufs(Named.Answer.Boost, Named.Answer.Limit), Far.Loudest, 0.05);
}

// 8-bit outputs: loudness moves in steps with the limit; a found answer is one that was measured
// as it is, within the tolerance, never one predicted.
TEST(LoudnessSearch, RoundedOutputsLandAsMeasuredOrMiss) {
  TModel M = Speech(-20);
  M.Rounded = true;
  for (double Target : {-30.0, -26.0, -24.0, -20.0}) {
    SCOPED_TRACE(Target);
    const TRun R = Search(M, Target, -2, false);
    if (R.State == TState::Found) {
      EXPECT_NEAR(M.Lufs(R.Answer.Boost, R.Answer.Limit), Target, 0.05);
      EXPECT_LE(M.Peak(R.Answer.Boost, R.Answer.Limit), Amp(-2.05));
    } else {
      EXPECT_EQ(R.State, TState::Missed);
    }
  }
}

// A square wave rounded to 8-bit codes has known answers: its outputs are two codes of one
// magnitude, y = k / 128, so its loudness moves in steps of 20 log10((k + 1) / k) and nothing lies
// between them. A target on a step is found; one midway between two, 0.2 dB from either, is missed.
TEST(LoudnessSearch, RoundedSquareWaveLandsOnAStepAndMissesBetweenSteps) {
  TModel M;
  M.X.assign(400, 0.125); // 16 / 128: tanh(0.125) x 128 rounds to 16
  M.Rounded = true;
  const auto Step = [](double K) { return -0.691 + 20 * std::log10(K / 128); };
  const struct {
    double Target;
    TState State;
  } Cases[] = {
      {Step(20), TState::Found},
      {Step(24), TState::Found},
      {(Step(20) + Step(21)) / 2, TState::Missed},
      {(Step(24) + Step(25)) / 2, TState::Missed},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Target);
    const TRun R = Search(M, C.Target, -2, false);
    ASSERT_EQ(R.State, C.State);
    if (C.State == TState::Found) {
      EXPECT_NEAR(M.Lufs(R.Answer.Boost, R.Answer.Limit), C.Target, 1e-9);
      EXPECT_LE(M.Peak(R.Answer.Boost, R.Answer.Limit), Amp(-2.05));
    }
  }
}

} // namespace
} // namespace ampliva
