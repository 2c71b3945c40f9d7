// Loudness mode: the curve's factors that give the output a target integrated loudness under a
// true-peak ceiling.
//
// For a boost B the ceiling fixes the limit, L = ceiling / true peak of tanh(B x), and the output's
// loudness then rises with B. Up to the loudness that a plain gain reaches at the ceiling, the
// curve is a plain gain (B so small that tanh is linear to 3e-7, L the gain over B), attenuation
// included. Above it, B is searched: the analysis pass also measures a grid of boosts on a fifth
// of the input, a search pass measures two boosts near the answer on all of it, and the boost pass
// measures what it writes; a miss is written again with factors corrected from that measurement.
#include "LoudnessRun.h"
#include "NumParam.h"
#include "Passes.h"
#include "WaveUI.h"

#include "Figures.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace ampliva {

namespace {

constexpr float PlainBoost = 1.0f / 1024; // tanh(B x) = B x within 3e-7 for |x| <= 1
// Kept below the ceiling for the rounding to the output's sample type and for meters whose
// interpolators read a little higher.
constexpr double CeilingMarginDb = 0.05;
constexpr double ToleranceLu = 0.05; // a written output further off is written again
constexpr int MaxRewrites = 2;
// The coarse grid of the analysis pass, and the share of the input it sees: one second of five.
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
  const double Peak = C.Meter.TruePeak();
  return {std::log(C.Boost), C.Meter.Integrated(Ceiling / Peak), Peak};
}

// The log-boost where the line through A and B reaches Target, and the true peak there.
TPoint Secant(const TPoint& A, const TPoint& B, double Target) {
  if (B.Lufs == A.Lufs)
    return B;
  const double T = (Target - A.Lufs) / (B.Lufs - A.Lufs);
  TPoint P;
  P.LogBoost = A.LogBoost + T * (B.LogBoost - A.LogBoost);
  P.Lufs = Target;
  P.TruePeak = std::exp(std::log(A.TruePeak) + T * (std::log(B.TruePeak) - std::log(A.TruePeak)));
  return P;
}

std::string Lufs(double Value) {
  return FormatFixed(Value, 0);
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

void SetFactors(TRunState& S, double LogBoost, double Limit) {
  S.BoostFactor = StoreSingle(std::min<long double>(MaxBoost, std::exp(LogBoost)));
  S.LimitFactor = StoreSingle(Limit);
}

} // namespace

void ReachLoudness(TRunState& S) {
  S.TargetLufs = ReadNumParam(S.ParamList, "U", -40, -5);
  S.CeilingDbtp = S.ParamList.Given("p") ? ReadNumParam(S.ParamList, "P", -9, 0) : -1.0f;
  const unsigned Channels = S.InWave.nChannels;
  const unsigned Rate = S.InWave.nSamplesPerSec;
  const double Ceiling = Amplitude(S.CeilingDbtp - CeilingMarginDb);
  const double Target = S.TargetLufs;

  // The analysis pass: the input, and the grid on a share of it (all of a short input).
  S.InMeter = std::make_unique<TLoudnessMeter>(Channels, Rate, S.ReportForm != TReportForm::None);
  std::vector<TCandidate> Grid;
  Grid.push_back({0.0f, TLoudnessMeter(Channels, Rate)});
  for (float B : GridBoosts)
    Grid.push_back({B, TLoudnessMeter(Channels, Rate)});
  const uint64_t Every = S.TotalFrames >= uint64_t{Rate} * 60 ? 5 : 1;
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
  const double PlainAtCeiling = In.Integrated(Ceiling / In.TruePeak());
  if (Target <= PlainAtCeiling) {
    S.BoostFactor = PlainBoost;
    S.LimitFactor = StoreSingle(PlainGain(In, Target) / PlainBoost);
    return;
  }

  // The grid's loudness as a rise over the plain gain's, on the share it saw, put onto the whole
  // input's plain loudness; the first grid point above the target brackets the answer.
  const TPoint Reference = Measured(Grid[0], Ceiling);
  std::vector<TPoint> Coarse;
  for (std::size_t I = 1; I < Grid.size(); ++I) {
    TPoint P = Measured(Grid[I], Ceiling);
    P.Lufs += PlainAtCeiling - Reference.Lufs;
    Coarse.push_back(P);
  }
  double Guess = LogMaxBoost;
  TPoint Below{std::log(PlainBoost), PlainAtCeiling, 0};
  for (const TPoint& P : Coarse) {
    if (P.Lufs >= Target && std::isfinite(P.Lufs)) {
      Guess = Secant(Below, P, Target).LogBoost;
      break;
    }
    Below = P;
  }

  // The search pass: two boosts near the guess, on every block.
  const double Step = std::log(1.12);
  double Other = Guess + Step;
  if (Other > LogMaxBoost) {
    Guess = std::min(Guess, LogMaxBoost);
    Other = Guess - Step;
  }
  std::vector<TCandidate> Near;
  Near.push_back(
      {StoreSingle(std::exp(static_cast<long double>(Guess))), TLoudnessMeter(Channels, Rate)});
  Near.push_back(
      {StoreSingle(std::exp(static_cast<long double>(Other))), TLoudnessMeter(Channels, Rate)});
  {
    TSearchTap Tap(nullptr, Near, Rate, 1, Channels);
    const TTapped Tapped(S, Tap);
    S.InWave.FileHandle.Seek(S.DataStart);
    AnalysisPass(S);
  }
  TPoint A = Measured(Near[0], Ceiling);
  TPoint B = Measured(Near[1], Ceiling);
  if (A.LogBoost > B.LogBoost)
    std::swap(A, B);
  if (B.LogBoost >= LogMaxBoost - 1e-6 && B.Lufs < Target - ToleranceLu)
    OutOfReach(S, B.Lufs);
  TPoint Answer = Secant(A, B, Target);
  if (Answer.LogBoost > LogMaxBoost)
    Answer = B; // the boost pass measures how far the top reaches
  SetFactors(S, Answer.LogBoost, Ceiling / Answer.TruePeak);
  S.SearchPoints = {A, B};
}

void BoostToLoudness(TRunState& S) {
  const double Target = S.TargetLufs;
  const double Ceiling = Amplitude(S.CeilingDbtp - CeilingMarginDb);
  const double Limit = Amplitude(S.CeilingDbtp);
  // Only a regular file can be written again from its first sample on.
  struct stat St {};
  const off_t Start = S.OutWave.FileHandle.Position();
  const bool Rewritable =
      Start > 0 && ::fstat(S.OutWave.FileHandle.Fd(), &St) == 0 && S_ISREG(St.st_mode);
  for (int Write = 0;; ++Write) {
    S.OutMeter = std::make_unique<TLoudnessMeter>(S.InWave.nChannels, S.InWave.nSamplesPerSec,
                                                  S.ReportForm != TReportForm::None);
    {
      TMeterTap Tap(nullptr, S.OutMeter.get());
      const TTapped Tapped(S, Tap);
      BoostPass(S);
    }
    const double Out = S.OutMeter->Integrated();
    const double Peak = S.OutMeter->TruePeak();
    if (std::fabs(Out - Target) <= ToleranceLu && Peak <= Limit)
      return;
    // What this boost reaches with its true peak at the ceiling, measured on the output.
    const TPoint Now{std::log(S.BoostFactor), S.OutMeter->Integrated(Ceiling / Peak),
                     Peak / S.LimitFactor};
    const bool AtTop = S.BoostFactor >= MaxBoost;
    if (AtTop && Now.Lufs < Target - ToleranceLu)
      OutOfReach(S, Now.Lufs);
    if (Write == MaxRewrites || !Rewritable)
      return; // as close as it gets; the closing lines say where it landed
    if (S.SearchPoints.empty()) {
      // A plain gain: the loudness moves with it, dB for dB, up to the ceiling.
      const double Gain = std::min(Amplitude(Target - Out), Ceiling / Peak);
      S.LimitFactor = StoreSingle(static_cast<long double>(S.LimitFactor) * Gain);
    } else {
      // A line through this output and the search's point nearer the target.
      const TPoint& Near =
          std::fabs(S.SearchPoints[0].Lufs - Target) < std::fabs(S.SearchPoints[1].Lufs - Target)
              ? S.SearchPoints[0]
              : S.SearchPoints[1];
      TPoint Answer = Near.LogBoost == Now.LogBoost ? Now : Secant(Now, Near, Target);
      if (Answer.LogBoost > LogMaxBoost)
        Answer = Now;
      SetFactors(S, Answer.LogBoost, Ceiling / Answer.TruePeak);
      S.SearchPoints = {Now, Near};
    }
    S.InWave.FileHandle.Seek(S.DataStart);
    S.OutWave.FileHandle.Seek(Start);
  }
}

void BoostMeasured(TRunState& S) {
  S.InMeter = std::make_unique<TLoudnessMeter>(S.InWave.nChannels, S.InWave.nSamplesPerSec, true);
  S.OutMeter = std::make_unique<TLoudnessMeter>(S.InWave.nChannels, S.InWave.nSamplesPerSec, true);
  TMeterTap Tap(S.InMeter.get(), S.OutMeter.get());
  const TTapped Tapped(S, Tap);
  BoostPass(S);
}

void MeasureInput(TRunState& S) {
  S.InMeter = std::make_unique<TLoudnessMeter>(S.InWave.nChannels, S.InWave.nSamplesPerSec, true);
  TMeterTap Tap(S.InMeter.get(), nullptr);
  const TTapped Tapped(S, Tap);
  AnalysisPass(S);
}

} // namespace ampliva
