// Folder runs: the set of files, its one question, its workers, its progress line and its summary;
// an album's one curve.
#include "FolderRun.h"

#include "Containers.h"
#include "Driver.h"
#include "DryRun.h"
#include "Figures.h"
#include "FolderSet.h"
#include "GainWords.h"
#include "Job.h"
#include "LoudnessRun.h"
#include "Passes.h"
#include "SystemError.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace ampliva {

namespace {

using TClock = std::chrono::steady_clock;

// The set's one progress line, and each failure's error line as its file ends; printed by the main
// thread only, while the workers count their frames.
class TSetProgress {
public:
  TSetProgress(const std::vector<TFileResult>& Files, unsigned Passes)
      : Files_(Files), Reported_(Files.size(), false), Counted_(Files.size(), false) {
    for (const TFileResult& F : Files)
      if (F.Skipped.empty()) {
        Total_ += F.Frames * Passes;
        ++Runnable_;
      }
  }
  // What a file's passes report, block by block.
  std::function<void(uint32_t)> Counter() {
    return [this](uint32_t Frames) { FramesDone_ += Frames; };
  }
  // A step of the file's run has ended: its error line where it failed (once), and the file
  // counted as done where the step is its last or it failed.
  void Ended(std::size_t I, bool Last) {
    const bool Failed = !Files_[I].Error.empty();
    if (Failed && !Reported_[I]) {
      Reported_[I] = true;
      Failed_ = true;
      // The wiped line built in place: GCC 12 warns falsely (-Wrestrict) on "\r" + std::string.
      std::string Blank(Shown_ + 2, ' ');
      Blank.front() = Blank.back() = '\r';
      ConsoleWrite(Blank);
      Shown_ = 0;
      ShowError(std::runtime_error(Files_[I].Name + ": " + Files_[I].Error), [] {});
    }
    if ((Last || Failed) && !Counted_[I]) {
      Counted_[I] = true;
      ++Done_;
    }
  }
  void Print(bool Changed) {
    if (!Changed && !Watched_)
      return;
    const double Seconds = std::chrono::duration<double>(TClock::now() - Start_).count();
    double Share = Total_ > 0 ? static_cast<double>(FramesDone_) / static_cast<double>(Total_)
                              : static_cast<double>(Done_) / static_cast<double>(Runnable_);
    Share = Done_ == Runnable_ ? 1.0 : std::min(Share, 0.999);
    std::string Line = "\rFiles " + std::to_string(Done_) + " of " + std::to_string(Runnable_) +
                       " | " + FormatFixed(Share * 100, 6) + "% | ";
    if (Share >= 1) {
      Line += "done";
    } else if (Share > 0.01) {
      const std::chrono::duration<double> Left(Seconds * (1 - Share) / Share);
      Line +=
          FormatElapsed(std::chrono::duration_cast<std::chrono::nanoseconds>(Left)).substr(0, 8) +
          " left";
    }
    Line += "    ";
    ConsoleWrite(Line);
    ConsoleFlush();
    Shown_ = Line.size() - 1;
  }
  // The closing line: the time the set took.
  void Finish() {
    ConsoleWrite("\r\nProcessing time: " + FormatElapsed(TClock::now() - Start_) + "\r\n\r\n");
  }
  bool Failed() const { return Failed_; }

private:
  const std::vector<TFileResult>& Files_;
  std::vector<bool> Reported_, Counted_;
  const TClock::time_point Start_ = TClock::now();
  const bool Watched_ = ConsoleIsWatched();
  uint64_t Total_ = 0;
  std::atomic<uint64_t> FramesDone_{0};
  std::size_t Done_ = 0;
  std::size_t Runnable_ = 0; // the files that run: every file but those skipped
  std::size_t Shown_ = 0;    // the length of the progress line on the console
  bool Failed_ = false;
};

// Runs Work(I) for each index of Todo on one worker a core, while this thread prints the progress
// and each file's end as it comes. Last: the work is the file's last step. Work fails a file by
// its error row and never throws (Guarded): nothing may leave a worker thread.
void OnWorkers(const std::vector<std::size_t>& Todo, const std::function<void(std::size_t)>& Work,
               TSetProgress& Progress, bool Last) {
  std::atomic<std::size_t> Next{0};
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::size_t> Ended; // files whose work ended since this thread last looked
  std::vector<std::size_t> Now;   // those this thread takes
  // Room for every file at once: a worker's push never allocates.
  Ended.reserve(Todo.size());
  Now.reserve(Todo.size());
  const auto Worker = [&]() noexcept {
    for (std::size_t K; (K = Next++) < Todo.size();) {
      Work(Todo[K]);
      const std::lock_guard<std::mutex> Guard(Lock);
      Ended.push_back(Todo[K]);
      Changed.notify_one();
    }
  };
  std::vector<std::thread> Threads;
  const std::size_t Workers = std::min<std::size_t>(Todo.size(), FolderWorkers());
  Threads.reserve(Workers);
  try {
    for (std::size_t W = 0; W < Workers; ++W)
      Threads.emplace_back(Worker);
  } catch (const std::system_error&) {
    // No more threads to be had: those started take every file; without any, this thread does.
    if (Threads.empty())
      Worker();
  }
  for (std::size_t Seen = 0; Seen < Todo.size();) {
    Now.clear();
    {
      std::unique_lock<std::mutex> Guard(Lock);
      Changed.wait_for(Guard, std::chrono::milliseconds(250), [&] { return !Ended.empty(); });
      Now.swap(Ended);
    }
    // A line for each file that ended, so that every count shows.
    for (std::size_t I : Now) {
      Progress.Ended(I, Last);
      Progress.Print(true);
    }
    Seen += Now.size();
    if (Now.empty())
      Progress.Print(false);
  }
  for (std::thread& T : Threads)
    T.join();
}

// One file's run, set up as the set's options say: quiet, its frames counted to the set's
// progress, its loudness measured for the summary, one core of its own.
std::unique_ptr<TRunState> FileRun(const TRunState& Set, const TFolderSet& Folders,
                                   const TFileResult& File, std::function<void(uint32_t)> Counter) {
  auto S = std::make_unique<TRunState>();
  S->ParamList = Set.ParamList;
  // Relative to the held folders: a folder swapped for a link meanwhile changes nothing.
  S->InName = S->OutName = File.Name;
  S->InFrom = Folders.In.Fd();
  S->OutFrom = Folders.Out.Fd();
  S->InFromShown = Folders.InShown;
  S->OutFromShown = Folders.OutShown;
  S->OutputStream = false; // a reader of a FIFO could hold the set without end
  S->SetInputs = Folders.Inputs;
  S->ManualMode = Set.ManualMode;
  S->AutoMode = Set.AutoMode;
  S->LoudnessMode = Set.LoudnessMode;
  S->DryRun = Set.DryRun;
  // The figures of the summary (nothing is printed): loudness mode measures them anyway, the
  // report's further figures only for /r; the other modes measure with the report's meters.
  S->ReportForm = Set.LoudnessMode ? Set.ReportForm : TReportForm::Text;
  S->Quiet = true;
  S->Progress = std::move(Counter);
  S->Lanes = 1; // the files share the cores
  S->InWave.ReadsExtensible = true;
  S->InWave.StrictHeader = true;
  S->OutWave.AlwaysOverwrite = Folders.Overwrite;
  return S;
}

// The file's error row. Where even its text finds no memory, the text that needs none (a short
// string is held in place).
void SetError(TFileResult& R, const char* Text) noexcept {
  static_assert(sizeof "Out of memory" <= 16);
  try {
    R.Error = Text;
  } catch (...) {
    R.Error = "Out of memory";
  }
}

// Runs Step on a file's run, Run (made by Step where it is not yet); whatever it throws, of any
// type, undoes the file's output and becomes the file's error: a file that fails never ends the
// set, nor the process.
void Guarded(const std::unique_ptr<TRunState>& Run, TFileResult& R,
             const std::function<void()>& Step) noexcept {
  try {
    try {
      Step();
      if (Run && Run->InMeter && Run->InputMeasured && !R.In)
        R.In = Run->InMeter->Result();
    } catch (...) {
      if (Run) {
        Run->OutWave.DiscardOutput();
        if (Run->InMeter && Run->InputMeasured && !R.In)
          R.In = Run->InMeter->Result();
      }
      throw;
    }
  } catch (const std::bad_alloc&) {
    SetError(R, EOutOfMemory().what());
  } catch (const std::exception& Error) {
    // Worded with the file's names where the failure tells what happened to which file.
    std::string Plain;
    try {
      if (Run)
        Plain = PlainMessage(Error, Run->InPath, Run->OutPath);
    } catch (...) {
    }
    SetError(R, Plain.empty() ? Error.what() : Plain.c_str());
  } catch (...) {
    SetError(R, EUnexpected().what());
  }
}

// What a finished file's run leaves for the summary.
void Keep(const TRunState& S, TFileResult& R) {
  R.Boost = S.BoostFactor;
  R.Limit = S.LimitFactor;
  R.GainDb = GainDb(S.BoostFactor, S.LimitFactor);
  R.CurveDb = S.InMeter ? CurveDb(S.BoostFactor, S.InMeter->SamplePeak()) : 0.0;
  R.Truncated = S.Truncated;
  R.FramesDeclared = S.DeclaredFrames;
  R.FramesRead = S.TotalFrames;
  if (S.OutMeter)
    R.Out = S.OutMeter->Result();
}

// The album's figures: the files' inputs and outputs each as one programme. Its integrated
// loudness and range gate the files' blocks together; its maxima and peaks are the largest of its
// files'.
TAlbumFigures AlbumFigures(const std::vector<std::unique_ptr<TRunState>>& Runs) {
  std::vector<const TLoudnessMeter*> In, Out;
  for (const auto& S : Runs) {
    if (!S || !S->InMeter || !S->OutMeter)
      continue;
    In.push_back(S->InMeter.get());
    Out.push_back(S->OutMeter.get());
  }
  const auto Programme = [](const std::vector<const TLoudnessMeter*>& Meters) {
    // The largest of a figure in dB; NaN where a meter does not measure it.
    const auto Largest = [&Meters](double (TLoudnessMeter::*Figure)() const, bool Amplitude) {
      double Most = -std::numeric_limits<double>::infinity();
      for (const TLoudnessMeter* M : Meters) {
        const double Value = (M->*Figure)();
        if (std::isnan(Value))
          return Value;
        Most = std::max(Most, Amplitude ? AmplitudeToDb(Value) : Value);
      }
      return Most;
    };
    return TLoudness{PooledIntegrated(Meters),
                     PooledRange(Meters),
                     Largest(&TLoudnessMeter::MaxMomentary, false),
                     Largest(&TLoudnessMeter::MaxShortTerm, false),
                     Largest(&TLoudnessMeter::TruePeak, true),
                     Largest(&TLoudnessMeter::SamplePeak, true)};
  };
  return {Programme(In), Programme(Out)};
}

// The indices of every file of the set (not the entries skipped), the longest first: the cores then
// end the set together, not one of them with a long file the other waits for.
std::vector<std::size_t> EveryFile(const std::vector<TFileResult>& Files) {
  std::vector<std::size_t> All;
  for (std::size_t I = 0; I < Files.size(); ++I)
    if (Files[I].Skipped.empty())
      All.push_back(I);
  std::stable_sort(All.begin(), All.end(), [&Files](std::size_t A, std::size_t B) {
    return Files[A].Frames > Files[B].Frames;
  });
  return All;
}

// The set's end: the summary (and its JSON object for /r=json), the pause after error lines, and
// the exit code.
int Summarise(TRunState& Set, const std::vector<TFileResult>& Files, const TAlbumFigures* Album,
              bool Failed, TErrorPause Pause) {
  ConsoleWrite(SummaryTable(Files, Album));
  if (Set.DryRun)
    ConsoleWrite("Dry run: the figures are those the outputs would measure; nothing was "
                 "written.\r\n");
  if (Set.ReportForm == TReportForm::Json) {
    Set.ReportJson = SummaryJson(Files, Album);
    if (Set.DryRun)
      Set.ReportJson.insert(Set.ReportJson.size() - 1, ",\"dry_run\":true");
  }
  ConsoleFlush();
  if (Failed)
    Pause();
  return Failed ? 1 : 0;
}

// An album: every file measured, one curve for the set (loudness mode's search over the files as
// one programme, or automatic mode's calibration on the average level of all their blocks), then
// every file written with it and checked as written. A file is open only while a pass reads or
// writes it, and between the passes only its measured figures are kept: an album of a thousand
// files fits in the descriptors and the memory of one.
int RunAlbum(TRunState& Set, const TFolderSet& Folders, std::vector<TFileResult>& Files,
             TErrorPause Pause) {
  TSetProgress Progress(Files, 2);
  std::vector<std::unique_ptr<TRunState>> Runs(Files.size());
  OnWorkers(
      EveryFile(Files),
      [&](std::size_t I) {
        Guarded(Runs[I], Files[I], [&] {
          Runs[I] = FileRun(Set, Folders, Files[I], Progress.Counter());
          TRunState& S = *Runs[I];
          OpenInput(S, true);
          SetOutputFormat(S);
          if (S.LoudnessMode) {
            AnalyseLoudness(S);
          } else {
            ReadAutomaticTargets(S);
            MeasureInput(S); // the analysis pass, its blocks' levels and the input's loudness
          }
        });
        if (Runs[I])
          ReleaseFile(*Runs[I]);
      },
      Progress, false);

  // The set's one curve, from the files that could be measured.
  std::vector<std::size_t> Measured;
  std::vector<TRunState*> Album;
  for (std::size_t I = 0; I < Files.size(); ++I)
    if (Files[I].Error.empty() && Files[I].Skipped.empty()) {
      Measured.push_back(I);
      Album.push_back(Runs[I].get());
    }
  std::string AlbumError;
  if (!Album.empty()) {
    try {
      if (Set.LoudnessMode) {
        for (TRunState* S : Album)
          S->Lanes = 0; // the search measures a file at a time on every core
        SearchLoudness(Album, true);
        for (TRunState* S : Album)
          S->Lanes = 1; // the writes share the cores again
      } else {
        // The average block level of the set: every block of every file.
        long double Sum = 0;
        uint64_t Blocks = 0;
        for (const TRunState* S : Album) {
          Sum += S->Stats.HalfRangeSum;
          Blocks += S->Stats.BlocksDone;
        }
        if (Blocks == 0)
          throw EInvalidOp();
        const float Average = AmpToDB(StoreSingle(Sum / Blocks));
        for (TRunState* S : Album)
          CalibrateFrom(*S, Average);
      }
    } catch (const std::bad_alloc&) {
      AlbumError = EOutOfMemory().what();
    } catch (const std::exception& Error) {
      AlbumError = Error.what();
    }
  }
  if (!AlbumError.empty()) {
    for (std::size_t I : Measured) {
      Files[I].Error = AlbumError;
      Progress.Ended(I, true);
    }
    Measured.clear();
  }

  OnWorkers(
      Measured,
      [&](std::size_t I) {
        TRunState& S = *Runs[I];
        Guarded(Runs[I], Files[I], [&] {
          ReopenInput(S);
          if (S.DryRun) {
            MeasureDryOutput(S); // what the write would measure
          } else {
            CreateOutput(S);
            WriteMeasured(S);
          }
          // Each file's write under the ceiling before it takes its name, as a single run's.
          if (S.LoudnessMode)
            CheckAlbumFile(S);
          if (!S.DryRun) {
            WriteOutputContainer(S);
            S.OutWave.FinishOutput();
          }
          Keep(S, Files[I]);
        });
        ReleaseFile(S);
      },
      Progress, true);
  Progress.Print(true);
  Progress.Finish();

  const TAlbumFigures Figures = AlbumFigures(Runs);
  // The album as written, measured as one programme, on its target as a single run's output;
  // judged where every file was written (a failed one is listed already).
  bool Missed = false;
  if (Set.LoudnessMode && !Measured.empty() && !Progress.Failed()) {
    std::vector<const TRunState*> Written;
    for (std::size_t I : Measured)
      Written.push_back(Runs[I].get());
    try {
      CheckAlbumLoudness(Written);
    } catch (const std::exception& Error) {
      Missed = true;
      ShowError(Error, [] {});
    }
  }
  return Summarise(Set, Files, &Figures, Progress.Failed() || Missed, Pause);
}

} // namespace

bool FolderJob(const TRunState& S) {
  return S.ParamList.Given("f") && S.ParamList.Given("o") && !S.ParamList.Given("i") &&
         (S.ManualMode || S.AutoMode || S.LoudnessMode);
}

int RunFolder(TRunState& S, TErrorPause Pause) {
  TFolderSet Folders = OpenFolders(S.ParamList.Value("f"), S.ParamList.Value("o"), S.DryRun);
  std::vector<TFileResult> Files = ListFiles(Folders);
  if (!S.DryRun) // a dry run replaces nothing
    AskForTheSet(S, Folders, Files);
  if (S.ParamList.Flag("g") && !S.ManualMode)
    return RunAlbum(S, Folders, Files, Pause);

  TSetProgress Progress(Files, S.ManualMode ? 1 : 2);
  OnWorkers(
      EveryFile(Files),
      [&](std::size_t I) {
        std::unique_ptr<TRunState> Run;
        Guarded(Run, Files[I], [&] {
          Run = FileRun(S, Folders, Files[I], Progress.Counter());
          RunJob(*Run);
          Keep(*Run, Files[I]);
        });
      },
      Progress, true);
  Progress.Finish();
  return Summarise(S, Files, nullptr, Progress.Failed(), Pause);
}

} // namespace ampliva
