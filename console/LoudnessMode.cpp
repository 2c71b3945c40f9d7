// Loudness mode: the curve's factors that give the output a target integrated loudness under a
// true-peak ceiling.
//
// For a boost B the ceiling fixes the limit, L = ceiling / true peak of tanh(B x), and the output's
// loudness then rises with B. Up to the loudness that a plain gain reaches at the ceiling, the
// curve is a plain gain (B so small that tanh is linear to 3e-7, L the gain over B), attenuation
// included. Above it, B is searched: the analysis pass also measures a grid of boosts on a fifth
// of the input, and the boost pass measures what it writes; a miss is written again with factors
// corrected from that measurement (a line through it and the grid, then through the last two).
#include "LoudnessRun.h"
#include "NumParam.h"
#include "Passes.h"
#include "WaveUI.h"

#include "Figures.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sys/stat.h>

namespace ampliva {

namespace {

constexpr float PlainBoost = 1.0f / 1024; // tanh(B x) = B x within 3e-7 for |x| <= 1
// Kept below the ceiling for the rounding to the output's sample type and for meters whose
// interpolators read a little higher.
constexpr double CeilingMarginDb = 0.1;
constexpr double ToleranceLu = 0.05; // a written output further off is written again
constexpr int MaxRewrites = 3;
// The coarse grid of the analysis pass.
constexpr float GridBoosts[] = {0.25f, 0.5f, 1.0f, 1.6f, 2.5f, 4.0f, 6.3f, 10.0f};
constexpr float MaxBoost = 10.0f;
const double LogMaxBoost = std::log(static_cast<double>(MaxBoost));

double Amplitude(double Db) {
  return std::pow(10.0, Db / 20.0);
}

struct TCandidate {
  float Boost;
  TLoudnessMeter Meter;
};

// Feeds the input's meter every block and the candidates' meters (each the curve of its boost)
// the blocks of the share they see.
class TSearchTap final : public TBlockTap {
public:
  TSearchTap(TLoudnessMeter* Whole, std::vector<TCandidate>& Candidates, uint64_t SegmentFrames,
             uint64_t Every, unsigned Channels)
      : Whole_(Whole), Candidates_(Candidates), Segment_(SegmentFrames), Every_(Every),
        Channels_(Channels) {}

  void Input(const float* Samples, uint32_t Frames) override {
    if (Whole_)
      Whole_->Add(Samples, Frames);
    const bool Seen = Every_ <= 1 || (Position_ / Segment_) % Every_ == 0;
    Position_ += Frames;
    if (!Seen || Candidates_.empty())
      return;
    const std::size_t Count = std::size_t{Frames} * Channels_;
    Curve_.resize(Count);
    for (TCandidate& C : Candidates_) {
      if (C.Boost == 0) {
        C.Meter.Add(Samples, Frames); // the input itself: the grid's reference
        continue;
      }
      TanHBlock(Samples, Curve_.data(), Count, C.Boost, 1.0f);
      C.Meter.Add(Curve_.data(), Frames);
    }
  }
  void Output(const float*, uint32_t) override {}

private:
  TLoudnessMeter* Whole_;
  std::vector<TCandidate>& Candidates_;
  uint64_t Segment_, Every_;
  unsigned Channels_;
  uint64_t Position_ = 0;
  std::vector<float> Curve_;
};

class TMeterTap final : public TBlockTap {
public:
  TMeterTap(TLoudnessMeter* In, TLoudnessMeter* Out) : In_(In), Out_(Out) {}
  void Input(const float* Samples, uint32_t Frames) override {
    if (In_)
      In_->Add(Samples, Frames);
  }
  void Output(const float* Samples, uint32_t Frames) override {
    if (Out_)
      Out_->Add(Samples, Frames);
  }

private:
  TLoudnessMeter *In_, *Out_;
};

// Sets the tap for one pass and takes it away on every way out.
struct TTapped {
  TRunState& S;
  TTapped(TRunState& State, TBlockTap& Tap) : S(State) { S.Tap = &Tap; }
  ~TTapped() { S.Tap = nullptr; }
};

using TPoint = TLoudnessPoint;

TPoint Measured(const TCandidate& C, double Ceiling) {
  const double Peak = C.Meter.CeilingPeak();
  return {std::log(C.Boost), C.Meter.Integrated(Ceiling / Peak), Peak};
}

// The point a fraction T of the way from A to B: log-boost and loudness on the line, the true
// peak on the line through their logarithms.
TPoint Between(const TPoint& A, const TPoint& B, double T) {
  return {A.LogBoost + T * (B.LogBoost - A.LogBoost), A.Lufs + T * (B.Lufs - A.Lufs),
          std::exp(std::log(A.TruePeak) + T * (std::log(B.TruePeak) - std::log(A.TruePeak)))};
}

// The log-boost where the line through A and B reaches Target, and the true peak there.
TPoint Secant(const TPoint& A, const TPoint& B, double Target) {
  if (B.Lufs == A.Lufs)
    return B;
  return Between(A, B, (Target - A.Lufs) / (B.Lufs - A.Lufs));
}

// The value at X of the parabola through (X0, Y0), (X1, Y1), (X2, Y2).
double Parabola(double X, const double (&Xs)[3], const double (&Ys)[3]) {
  double Sum = 0;
  for (int I = 0; I < 3; ++I) {
    double Term = Ys[I];
    for (int J = 0; J < 3; ++J)
      if (J != I)
        Term *= (X - Xs[J]) / (Xs[I] - Xs[J]);
    Sum += Term;
  }
  return Sum;
}

// The log-boost between A and B (A below the target, B at or above it) where the parabola through
// A, B and C reaches Target, and the true peak there on the parabola through their log peaks;
// none where the parabola does not rise through the target between A and B.
std::optional<TPoint> ThroughThree(const TPoint& A, const TPoint& B, const TPoint& C,
                                   double Target) {
  const double Xs[3] = {A.LogBoost, B.LogBoost, C.LogBoost};
  const double Lufs[3] = {A.Lufs, B.Lufs, C.Lufs};
  const double Peaks[3] = {std::log(A.TruePeak), std::log(B.TruePeak), std::log(C.TruePeak)};
  double Low = A.LogBoost, High = B.LogBoost;
  if (!(Parabola(Low, Xs, Lufs) < Target && Parabola(High, Xs, Lufs) >= Target))
    return std::nullopt;
  for (int Step = 0; Step < 60; ++Step) {
    const double Middle = (Low + High) / 2;
    (Parabola(Middle, Xs, Lufs) < Target ? Low : High) = Middle;
  }
  // The parabola must not fold back inside the bracket: then it says nothing the line does not.
  for (int I = 1; I < 8; ++I) {
    const double X = A.LogBoost + (B.LogBoost - A.LogBoost) * I / 8;
    if (Parabola(X, Xs, Lufs) <
        Parabola(A.LogBoost + (B.LogBoost - A.LogBoost) * (I - 1) / 8, Xs, Lufs))
      return std::nullopt;
  }
  return TPoint{High, Target, std::exp(Parabola(High, Xs, Peaks))};
}

// The point of the line through A and B at a log-boost.
TPoint AtBoost(const TPoint& A, const TPoint& B, double LogBoost) {
  return Between(A, B, (LogBoost - A.LogBoost) / (B.LogBoost - A.LogBoost));
}

std::string Lufs(double Value) {
  return std::isfinite(Value) ? FormatFixed(Value, 0) : Value > 0 ? "inf" : "-inf";
}

[[noreturn]] void OutOfReach(const TRunState& S, double Loudest) {
  throw ERangeError("Target loudness " + Lufs(S.TargetLufs) + " LUFS is out of reach: at most " +
                    Lufs(Loudest) + " LUFS with a true-peak ceiling of " + Lufs(S.CeilingDbtp) +
                    " dBTP.");
}

uint64_t FramesOf100ms(const TRunState& S) {
  return (uint64_t{S.InWave.nSamplesPerSec} + 5) / 10;
}

// The gain that gives the input the target loudness: the gates move with the gain, so a few
// steps settle it.
double PlainGain(const TLoudnessMeter& In, double Target) {
  double Gain = Amplitude(Target - In.Integrated());
  for (int Step = 0; Step < 8; ++Step) {
    const double Now = In.Integrated(Gain);
    if (!std::isfinite(Now) || std::fabs(Now - Target) < 1e-6)
      break;
    Gain *= Amplitude(Target - Now);
  }
  return Gain;
}

// A meter for the frames of the input (and of the output, which has the same channels and rate);
// with Range, the report's figures. Loudness mode's meters also keep the peak the ceiling is kept
// by (CeilingPeak).
std::unique_ptr<TLoudnessMeter> MeterOf(const TRunState& S, bool Range, bool Ceiling = false,
                                        bool Parallel = false) {
  const TMeterMode Mode =
      TMeterMode::TruePeak |
      (Range ? TMeterMode::Range | TMeterMode::Maxima : TMeterMode::Integrated) |
      (Ceiling ? TMeterMode::CeilingPeak : TMeterMode::Integrated) |
      (Parallel ? TMeterMode::Parallel : TMeterMode::Integrated);
  return std::make_unique<TLoudnessMeter>(FrameSamples(S.InWave), S.InWave.nSamplesPerSec, Mode);
}

void SetFactors(TRunState& S, double LogBoost, double Limit) {
  S.BoostFactor = StoreSingle(std::min<long double>(MaxBoost, std::exp(LogBoost)));
  S.LimitFactor = StoreSingle(Limit);
}

} // namespace

void ReachLoudness(TRunState& S) {
  S.TargetLufs = ReadNumParam(S.ParamList, "U", -40, -5);
  S.CeilingDbtp = S.ParamList.Given("p") ? ReadNumParam(S.ParamList, "P", -9, 0) : -1.0f;
  const unsigned Channels = FrameSamples(S.InWave);
  const unsigned Rate = S.InWave.nSamplesPerSec;
  const double Ceiling = Amplitude(S.CeilingDbtp - CeilingMarginDb);
  const double Target = S.TargetLufs;

  // The analysis pass: the input, and the grid on a share of it (all of a short input).
  S.InMeter = MeterOf(S, S.ReportForm != TReportForm::None, true);
  std::vector<TCandidate> Grid;
  Grid.push_back({0.0f, TLoudnessMeter(Channels, Rate, TMeterMode::CeilingPeak)});
  for (float B : GridBoosts)
    Grid.push_back({B, TLoudnessMeter(Channels, Rate, TMeterMode::CeilingPeak)});
  // At least a minute of the input (all of a shorter one), and an eighth of a long one.
  const uint64_t Every = std::clamp<uint64_t>(S.TotalFrames / (uint64_t{Rate} * 60), 1, 8);
  {
    TSearchTap Tap(S.InMeter.get(), Grid, Rate, Every, Channels);
    const TTapped Tapped(S, Tap);
    AnalysisPass(S);
  }
  const TLoudnessMeter& In = *S.InMeter;
  if (S.TotalFrames < 4 * FramesOf100ms(S))
    throw EWaveError("Input file is shorter than one 400 ms loudness block.");
  if (!std::isfinite(In.Integrated()))
    throw EWaveError("Input file is silent: it has no loudness to raise.");

  // A plain gain reaches the target under the ceiling.
  const double PlainAtCeiling = In.Integrated(Ceiling / In.CeilingPeak());
  if (Target <= PlainAtCeiling) {
    S.BoostFactor = PlainBoost;
    S.LimitFactor = StoreSingle(PlainGain(In, Target) / PlainBoost);
    return;
  }

  // The grid's loudness as a rise over the plain gain's, on the share it saw, put onto the whole
  // input's plain loudness; the first grid point above the target brackets the answer. The share
  // may miss the input's true peak: its overshoot over the sample peak is carried to the whole.
  const TPoint Reference = Measured(Grid[0], Ceiling);
  const double SharePeak = Grid[0].Meter.CeilingPeak();
  const double WholePeak = In.CeilingPeak();
  std::vector<TPoint> Coarse;
  for (std::size_t I = 1; I < Grid.size(); ++I) {
    TPoint P = Measured(Grid[I], Ceiling);
    const double B = Grid[I].Boost;
    P.TruePeak =
        std::max(P.TruePeak, P.TruePeak * std::tanh(B * WholePeak) / std::tanh(B * SharePeak));
    P.Lufs = Grid[I].Meter.Integrated(Ceiling / P.TruePeak) + PlainAtCeiling - Reference.Lufs;
    if (std::isfinite(P.Lufs))
      Coarse.push_back(P);
  }
  TPoint Below{std::log(PlainBoost), PlainAtCeiling, In.CeilingPeak() * PlainBoost};
  TPoint Above = Coarse.empty() ? Below : Coarse.back();
  std::size_t AboveIndex = Coarse.size();
  for (std::size_t I = 0; I < Coarse.size(); ++I) {
    if (Coarse[I].Lufs >= Target) {
      Above = Coarse[I];
      AboveIndex = I;
      break;
    }
    Below = Coarse[I];
  }
  // Beyond the grid's top: the boost pass measures how far the top reaches. Inside the grid, a
  // parabola through the bracket and the next grid point: both the loudness and the peak bend
  // (the curve saturates), and a straight line between two points lies below them.
  TPoint Guess = Above;
  if (Above.Lufs >= Target) {
    Guess = Secant(Below, Above, Target);
    if (AboveIndex >= 1 && AboveIndex < Coarse.size()) {
      const std::size_t Third = AboveIndex + 1 < Coarse.size() ? AboveIndex + 1
                                : AboveIndex >= 2              ? AboveIndex - 2
                                                               : Coarse.size();
      if (Third < Coarse.size())
        Guess = ThroughThree(Below, Above, Coarse[Third], Target).value_or(Guess);
    }
  }
  SetFactors(S, Guess.LogBoost, Ceiling / Guess.TruePeak);
  S.SearchPoints = {Below, Guess, Above};
}

void BoostToLoudness(TRunState& S) {
  const double Target = S.TargetLufs;
  const double Ceiling = Amplitude(S.CeilingDbtp - CeilingMarginDb);
  // A write is kept with its ceiling peak at least half the margin below the ceiling.
  const double Limit = Amplitude(S.CeilingDbtp - CeilingMarginDb / 2);
  // Only a regular file can be written again from its first sample on.
  struct stat St {};
  const off_t Start = S.OutWave.FileHandle.Position();
  const bool Rewritable =
      Start > 0 && ::fstat(S.OutWave.FileHandle.Fd(), &St) == 0 && S_ISREG(St.st_mode);
  std::vector<TPoint> Written; // what each write measured, with its true peak at the ceiling
  for (int Write = 0;; ++Write) {
    S.OutMeter = MeterOf(S, S.ReportForm != TReportForm::None, true);
    {
      TMeterTap Tap(nullptr, S.OutMeter.get());
      const TTapped Tapped(S, Tap);
      BoostPass(S);
    }
    const double Out = S.OutMeter->Integrated();
    const double Peak = S.OutMeter->CeilingPeak();
    if (std::fabs(Out - Target) <= ToleranceLu && Peak <= Limit)
      return;
    const TPoint Now{std::log(S.BoostFactor), S.OutMeter->Integrated(Ceiling / Peak),
                     Peak / S.LimitFactor};
    if (S.BoostFactor >= MaxBoost && Now.Lufs < Target - ToleranceLu)
      OutOfReach(S, Now.Lufs);
    if (Write == MaxRewrites || !Rewritable)
      return; // as close as it gets; the closing lines say where it landed
    Written.push_back(Now);
    if (S.SearchPoints.empty()) {
      // A plain gain: the loudness moves with it, dB for dB, up to the ceiling.
      const double Gain = std::min(Amplitude(Target - Out), Ceiling / Peak);
      S.LimitFactor = StoreSingle(static_cast<long double>(S.LimitFactor) * Gain);
    } else {
      // A line through the last two writes, or through this one and the grid's point on the other
      // side of the target, moved by what this write showed of the grid's error.
      TPoint Other;
      if (Written.size() >= 2) {
        Other = Written[Written.size() - 2];
      } else {
        const TPoint& Guess = S.SearchPoints[1];
        Other = S.SearchPoints[Now.Lufs < Target ? 2 : 0];
        Other.Lufs += Now.Lufs - Guess.Lufs;
        Other.TruePeak *= Now.TruePeak / Guess.TruePeak;
      }
      TPoint Answer = Other.LogBoost == Now.LogBoost || Other.Lufs == Now.Lufs
                          ? Now
                          : Secant(Now, Other, Target);
      if (!(Answer.LogBoost <= LogMaxBoost))
        Answer = AtBoost(Now, Other, LogMaxBoost);
      SetFactors(S, Answer.LogBoost, Ceiling / Answer.TruePeak);
    }
    S.InWave.FileHandle.Seek(S.DataStart);
    S.OutWave.FileHandle.Seek(Start);
  }
}

void BoostMeasured(TRunState& S) {
  S.InMeter = MeterOf(S, true);
  S.OutMeter = MeterOf(S, true);
  TMeterTap Tap(S.InMeter.get(), S.OutMeter.get());
  const TTapped Tapped(S, Tap);
  BoostPass(S);
}

void MeasureInput(TRunState& S) {
  // The report alone: the K-weighting on the second core while this thread reads the input.
  S.InMeter = MeterOf(S, true, false, true);
  TMeterTap Tap(S.InMeter.get(), nullptr);
  const TTapped Tapped(S, Tap);
  AnalysisPass(S);
}

} // namespace ampliva
