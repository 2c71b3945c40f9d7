// Loudness mode: the curve's factors that give the output a target integrated loudness under a
// true-peak ceiling, found on read-only passes before the output exists, then one write that is
// measured as written.
//
// The analysis pass measures the input. Where a plain gain reaches the target under the ceiling,
// the curve is a plain gain (B so small that tanh is linear to 3e-7, L the gain over B),
// attenuation included. Otherwise the search (LoudnessSearch.h) names candidate factors a round at
// a time and the candidate passes (CandidatePass.h) measure the whole output of each, the curve and
// the rounding to the output's sample type included, until one lands. The write is then measured;
// an output that does not measure the target within the tolerance under the ceiling fails the run,
// so no run ends well off its target.
#include "loudness/LoudnessMode.h"

#include "cli/CommandWords.h"
#include "loudness/DualMono.h"
#include "loudness/LoudnessSearch.h"
#include "loudness/Tolerances.h"
#include "passes/BlockPipeline.h"
#include "passes/CandidatePass.h"
#include "run/Figures.h"

#include "CheckedMath.h"
#include "SampleLayout.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>

namespace ampliva {

namespace {

constexpr float PlainBoost = 1.0f / 1024; // tanh(B x) = B x within 3e-7 for |x| <= 1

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

// Loudness mode's analysis pass: the input's meter, and the magnitudes of every eighth sample
// counted by level for the search's first guess.
class TAnalysisTap final : public TBlockTap {
public:
  TAnalysisTap(TLoudnessMeter& In, unsigned Channels, std::vector<uint64_t>& Levels)
      : In_(In), Channels_(Channels), Levels_(Levels) {
    Levels_.assign(LevelBins, 0);
  }
  void Input(const float* Samples, uint32_t Frames) override {
    In_.Add(Samples, Frames);
    const std::size_t Count = std::size_t{Frames} * Channels_;
    for (; Next_ < Count; Next_ += 8) {
      // An infinite or NaN sample (a float input may hold them) has no level: frexp leaves its
      // exponent unset and its fraction not finite, which no bin can be made of.
      if (!std::isfinite(Samples[Next_]))
        continue;
      int Exponent = 0;
      const float Fraction = std::frexp(std::fabs(Samples[Next_]), &Exponent);
      if (Fraction > 0)
        Levels_[static_cast<std::size_t>(std::clamp(8 * (Exponent + 24), 0, 8 * 31)) +
                static_cast<std::size_t>(16 * Fraction - 8)] += 1;
    }
    Next_ -= Count;
  }
  void Output(const float*, uint32_t) override {}
  static constexpr std::size_t LevelBins = 256;

private:
  TLoudnessMeter& In_;
  unsigned Channels_;
  std::vector<uint64_t>& Levels_;
  std::size_t Next_ = 0;
};

// Sets the tap for one pass and takes it away on every way out.
struct TTapped {
  TRunState& S;
  TTapped(TRunState& State, TBlockTap& Tap) : S(State) { S.Tap = &Tap; }
  ~TTapped() { S.Tap = nullptr; }
};

// An album's file open while it lives (where the search holds an album), released at the end.
class THeldWhile {
public:
  THeldWhile(TRunState& S, const TFileHold* Hold) : S_(S), Hold_(Hold) {
    if (Hold_)
      Hold_->Open(S_);
  }
  ~THeldWhile() {
    if (Hold_)
      Hold_->Release(S_);
  }
  THeldWhile(const THeldWhile&) = delete;
  THeldWhile& operator=(const THeldWhile&) = delete;

private:
  TRunState& S_;
  const TFileHold* Hold_;
};

std::string Lufs(double Value) {
  return std::isfinite(Value) ? FormatFixed(Value, 0) : Value > 0 ? "inf" : "-inf";
}

[[noreturn]] void OutOfReach(const TRunState& S, double Loudest) {
  throw ERangeError("Target loudness " + Lufs(S.TargetLufs) + " LUFS is out of reach: at most " +
                    Lufs(Loudest) + " LUFS with a true-peak ceiling of " + Lufs(S.CeilingDbtp) +
                    " dBTP.");
}

// No output landed: where the nearest would have.
[[noreturn]] void Missed(const TRunState& S, double OutLufs, double OutPeak) {
  throw ERangeError("Target loudness " + Lufs(S.TargetLufs) +
                    " LUFS under a true-peak ceiling of " + Lufs(S.CeilingDbtp) +
                    " dBTP was not met: the output would measure " + Lufs(OutLufs) +
                    " LUFS with a true peak of " + Lufs(AmplitudeToDb(OutPeak)) + " dBTP.");
}

uint64_t FramesOf100ms(const TRunState& S) {
  return (uint64_t{S.InWave.nSamplesPerSec} + 5) / 10;
}

// The gain after which the measured signals, as one programme, have the target loudness: the gates
// move with the gain, so a few steps settle it. Not finite where they have no loudness.
double GainToTarget(std::span<const TLoudnessMeter* const> Meters, double Target) {
  const double Now = PooledIntegrated(Meters);
  if (!std::isfinite(Now))
    return Now;
  double Gain = DbToAmplitude(Target - Now);
  for (int Step = 0; Step < 8; ++Step) {
    const double After = PooledIntegrated(Meters, Gain);
    if (!std::isfinite(After) || std::fabs(After - Target) < 1e-6)
      break;
    Gain *= DbToAmplitude(Target - After);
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
  return std::make_unique<TLoudnessMeter>(InputWeights(S), S.InWave.nSamplesPerSec, Mode);
}

// Whether the report's meter may weigh on a core of its own: not where the files of a folder run
// share the cores already.
bool SpareCore(const TRunState& S) {
  return S.Threads != 1 && UsableCores() > 1;
}

// Whether the output's name leads to a regular file (or nothing yet), which can be written again
// from its first sample on where a write misses; a FIFO or a device cannot.
bool OutputRewritable(const TRunState& S) {
  // Looked up from the folder the output is created in: a file of a set names it relative to the
  // set's held output folder, not to the working folder.
  struct stat St {};
  return ::fstatat(S.OutFrom, S.OutName.c_str(), &St, 0) != 0 || S_ISREG(St.st_mode);
}

// The peak of an output as the ceiling is kept by. Integer codes decode to the middle of their
// step here, and to its bottom in other tools: their peaks may lie one half step higher.
double KeptPeak(const TRunState& S, const TLoudnessMeter& M) {
  const TSampleLayout Layout = TransferLayout(S.OutWave);
  const double HalfStep =
      Layout.IsFloat() ? 0.0 : std::ldexp(1.0, -static_cast<int>(Layout.ValidBits()));
  return M.CeilingPeak() + HalfStep;
}

// The figures of one candidate's outputs, of one file or several as one programme: their blocks
// gated together, the largest peak.
TCandidateFigures FiguresOf(const std::vector<TRunState*>& Files, TFactors Factors,
                            std::span<const TLoudnessMeter* const> Meters, double Ceiling) {
  TCandidateFigures F;
  F.Factors = Factors;
  F.Lufs = PooledIntegrated(Meters);
  for (std::size_t I = 0; I < Meters.size(); ++I)
    F.Peak = std::max(F.Peak, KeptPeak(*Files[I], *Meters[I]));
  F.LufsAtCeiling = F.Peak > 0 ? PooledIntegrated(Meters, Ceiling / F.Peak) : F.Lufs;
  F.GainToTarget = GainToTarget(Meters, Files.front()->TargetLufs);
  return F;
}

} // namespace

void AnalyseLoudness(TRunState& S) {
  S.TargetLufs = ReadNamedParam(S.ParamList, 'u', -40, -5, "the target loudness", "LUFS");
  S.CeilingDbtp = S.ParamList.Given("p")
                      ? ReadNamedParam(S.ParamList, 'p', -9, 0, "the true-peak ceiling", "dBTP")
                      : -1.0f;
  CheckLoudnessRate(S.InWave.nSamplesPerSec);
  if (S.TotalFrames < 4 * FramesOf100ms(S))
    throw EWaveError("Input file is shorter than one 400 ms loudness block.");
  S.InMeter = MeterOf(S, S.Command.JobReport != TReportForm::None, true);
  {
    TAnalysisTap Tap(*S.InMeter, FrameSamples(S.InWave), S.Levels);
    const TTapped Tapped(S, Tap);
    AnalysisPass(S);
  }
  S.InMeter->Close(); // its figures stay; its buffers go
  S.InputMeasured = true;
  if (!std::isfinite(S.InMeter->Integrated()))
    throw EWaveError("Input file is silent: it has no loudness to raise.");
}

void SearchLoudness(const std::vector<TRunState*>& Files, const TFileHold* Album) {
  const TRunState& First = *Files.front();
  const double Ceiling = DbToAmplitude(First.CeilingDbtp - CeilingMarginDb);
  const double Target = First.TargetLufs;
  std::vector<const TLoudnessMeter*> Inputs;
  TSearchSetup Setup;
  Setup.Predictable = true;
  for (const TRunState* S : Files) {
    Inputs.push_back(S->InMeter.get());
    Setup.InputPeak = std::max(Setup.InputPeak, S->InMeter->CeilingPeak());
    Setup.InputSamplePeak = std::max(Setup.InputSamplePeak, S->InMeter->SamplePeak());
    // 8-bit codes are coarse enough to move the loudness: every answer is then measured as it
    // is written.
    const TSampleLayout OutLayout = TransferLayout(S->OutWave);
    Setup.Predictable &= OutLayout.IsFloat() || OutLayout.ValidBits() >= 16;
  }
  Setup.Target = Target;
  Setup.Ceiling = Ceiling;
  Setup.PeakLimit = DbToAmplitude(First.CeilingDbtp - KeptMarginDb);
  Setup.Aim = AimLu;
  Setup.Tolerance = ToleranceLu;
  Setup.PlainAtCeiling = PooledIntegrated(Inputs, Ceiling / Setup.InputPeak);
  // The plain gain to the target, or to the ceiling where the target lies a little above it.
  const double Plain = std::min(GainToTarget(Inputs, Target), Ceiling / Setup.InputPeak);
  Setup.Plain = {PlainBoost, StoreSingle(Plain / PlainBoost)};
  Setup.RoundSize = First.Threads > 0 ? First.Threads : UsableCores();
  // One file written to a regular file (or a file of a folder run) may be written again where a
  // write misses; an album's answer is measured.
  Setup.Rewritable = !Album && Files.size() == 1 && OutputRewritable(First);
  for (std::size_t Bin = 0; Bin < TAnalysisTap::LevelBins; ++Bin) {
    double Count = 0;
    for (const TRunState* S : Files)
      Count += Bin < S->Levels.size() ? static_cast<double>(S->Levels[Bin]) : 0.0;
    // The middle of the bin's eighth of an octave.
    if (Count > 0)
      Setup.Levels.push_back({std::ldexp(0.5 + (static_cast<double>(Bin % 8) + 0.5) / 16,
                                         static_cast<int>(Bin / 8) - 24),
                              Count});
  }

  TLoudnessSearch Search(Setup);
  unsigned Rounds = 0;
  while (Search.State() == TLoudnessSearch::TState::Measure) {
    const std::vector<TFactors>& Candidates = Search.Candidates();
    // Each file's outputs of every candidate (a candidate's outputs of all files together).
    std::vector<std::vector<std::unique_ptr<TLoudnessMeter>>> Measured;
    for (TRunState* S : Files) {
      // An album's file is open only while it is read.
      const THeldWhile Held(*S, Album);
      Measured.push_back(
          MeasureCandidates(*S, Candidates, [S] { return MeterOf(*S, false, true); }));
    }
    std::vector<TCandidateFigures> Figures;
    for (std::size_t K = 0; K < Candidates.size(); ++K) {
      std::vector<const TLoudnessMeter*> Outputs;
      for (const auto& File : Measured)
        Outputs.push_back(File[K].get());
      Figures.push_back(FiguresOf(Files, Candidates[K], Outputs, Ceiling));
    }
    ++Rounds;
    Search.Take(Figures);
  }
  for (TRunState* S : Files) {
    S->SearchRounds = Rounds;
    S->SearchMeasured = Search.Measured();
  }
  switch (Search.State()) {
  case TLoudnessSearch::TState::Found:
    for (TRunState* S : Files) {
      S->BoostFactor = Search.Answer().Boost;
      S->LimitFactor = Search.Answer().Limit;
    }
    return;
  case TLoudnessSearch::TState::OutOfReach:
    OutOfReach(First, Search.Loudest());
  default:
    Missed(First, Search.Closest().Lufs, Search.Closest().Peak);
  }
}

bool WritesBext(const TRunState& S) {
  return S.Command.Loudness() && S.OutContainer == TContainer::Wave;
}

std::unique_ptr<TLoudnessMeter> OutputMeter(const TRunState& S) {
  return S.Command.Loudness() ? MeterOf(S, S.Command.JobReport != TReportForm::None, true)
                              : MeterOf(S, true);
}

void WriteMeasured(TRunState& S) {
  S.OutMeter = MeterOf(S, S.Command.JobReport != TReportForm::None || WritesBext(S), true);
  TMeterTap Tap(nullptr, S.OutMeter.get());
  const TTapped Tapped(S, Tap);
  ++S.Writes;
  BoostPass(S);
  S.OutMeter->Close();
}

void CheckAlbumFile(const TRunState& S) {
  const double Peak = KeptPeak(S, *S.OutMeter);
  if (!(Peak <= DbToAmplitude(S.CeilingDbtp - KeptMarginDb)))
    throw ERangeError("True-peak ceiling of " + Lufs(S.CeilingDbtp) +
                      " dBTP was not met: the output measures " + Lufs(AmplitudeToDb(Peak)) +
                      " dBTP.");
}

void CheckAlbumLoudness(const std::vector<const TRunState*>& Files) {
  std::vector<const TLoudnessMeter*> Outputs;
  for (const TRunState* S : Files)
    Outputs.push_back(S->OutMeter.get());
  const double Target = Files.front()->TargetLufs;
  const double Album = PooledIntegrated(Outputs);
  if (!(std::fabs(Album - Target) <= ToleranceLu))
    throw EWaveError("Album loudness " + Lufs(Target) + " LUFS was not met: the album measures " +
                     Lufs(Album) + " LUFS.");
}

void BoostToLoudness(TRunState& S) {
  const double Target = S.TargetLufs;
  const double Ceiling = DbToAmplitude(S.CeilingDbtp - CeilingMarginDb);
  const double Limit = DbToAmplitude(S.CeilingDbtp - KeptMarginDb);
  // Only a regular file can be written again from its first sample on.
  struct stat St {};
  const off_t Start = S.OutWave.FileHandle.Position();
  const bool Rewritable =
      Start > 0 && ::fstat(S.OutWave.FileHandle.Fd(), &St) == 0 && S_ISREG(St.st_mode);
  for (int Write = 0;; ++Write) {
    WriteMeasured(S);
    const TLoudnessMeter* Written = S.OutMeter.get();
    const TCandidateFigures Out =
        FiguresOf({&S}, {S.BoostFactor, S.LimitFactor}, {&Written, 1}, Ceiling);
    if (std::fabs(Out.Lufs - Target) <= ToleranceLu && Out.Peak <= Limit)
      return;
    // Written as measured, it missed: once more with the gain its own figures give, where the
    // file can be written again and that gain keeps the ceiling.
    const double Gain = std::isfinite(Out.GainToTarget) ? Out.GainToTarget : 0;
    if (Write > 0 || !Rewritable || !(Gain > 0) || Gain * Out.Peak > Limit)
      Missed(S, Out.Lufs, Out.Peak);
    S.LimitFactor = StoreSingle(static_cast<long double>(S.LimitFactor) * Gain);
    S.InWave.FileHandle.Seek(S.DataStart);
    S.OutWave.FileHandle.Seek(Start);
  }
}

void BoostMeasured(TRunState& S) {
  S.InMeter = MeterOf(S, true);
  S.OutMeter = MeterOf(S, true);
  {
    TMeterTap Tap(S.InMeter.get(), S.OutMeter.get());
    const TTapped Tapped(S, Tap);
    BoostPass(S);
  }
  S.InMeter->Close();
  S.OutMeter->Close();
  S.InputMeasured = true;
}

void MeasureInput(TRunState& S) {
  // The report alone: the K-weighting on the second core while this thread reads the input.
  S.InMeter = MeterOf(S, true, false, SpareCore(S));
  // An empty data chunk is silence: figures of nothing, no pass (whose average would be 0 / 0).
  if (S.TotalFrames > 0) {
    TMeterTap Tap(S.InMeter.get(), nullptr);
    const TTapped Tapped(S, Tap);
    AnalysisPass(S);
  }
  S.InMeter->Close();
  S.InputMeasured = true;
}

} // namespace ampliva
