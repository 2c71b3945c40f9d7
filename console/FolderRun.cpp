// Folder runs: the set of files, its one question, its workers, its progress line and its summary.
#include "FolderRun.h"

#include "Driver.h"
#include "Figures.h"
#include "FolderSet.h"
#include "Job.h"
#include "LoudnessRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace ampliva {

namespace {

// Passes over each file's frames that the progress counts: the analysis pass where there is one,
// and the boost pass.
unsigned CountedPasses(const TRunState& S) {
  return S.ManualMode ? 1 : 2;
}

// Runs one file of the set as a single run would, quietly; its figures or its failure go into R.
void RunFile(const TRunState& Set, const TFolderSet& Folders, TFileResult& R,
             const std::function<void(uint32_t)>& Progress) {
  auto S = std::make_unique<TRunState>();
  S->ParamList = Set.ParamList;
  S->InName = Folders.InFolder + "/" + R.Name;
  S->OutName = Folders.OutFolder + "/" + R.Name;
  S->ManualMode = Set.ManualMode;
  S->AutoMode = Set.AutoMode;
  S->LoudnessMode = Set.LoudnessMode;
  S->ReportForm = TReportForm::Text; // the figures of the summary; nothing is printed
  S->Quiet = true;
  S->Progress = Progress;
  S->Lanes = 1; // the files share the cores
  S->InWave.ReadsExtensible = true;
  S->OutWave.AlwaysOverwrite = Folders.Overwrite;
  try {
    RunJob(*S);
    R.Boost = S->BoostFactor;
    R.Limit = S->LimitFactor;
    if (S->OutMeter)
      R.Out = S->OutMeter->Result();
  } catch (const std::bad_alloc&) {
    S->OutWave.DiscardOutput();
    R.Error = EOutOfMemory().what();
  } catch (const std::exception& Error) {
    S->OutWave.DiscardOutput();
    R.Error = Error.what();
  }
  if (S->InMeter && S->InputMeasured)
    R.In = S->InMeter->Result();
}

// The set's progress line: files done, the share of the frames, the time left.
std::string ProgressLine(std::size_t Done, std::size_t Count, double Share, double Seconds) {
  std::string Line = "\rFiles " + std::to_string(Done) + " of " + std::to_string(Count) + " | " +
                     FormatFixed(Share * 100, 6) + "% | ";
  if (Share > 0.01 && Share < 1) {
    const auto Left = std::chrono::duration<double>(Seconds * (1 - Share) / Share);
    Line += FormatElapsed(std::chrono::duration_cast<std::chrono::nanoseconds>(Left)).substr(0, 8) +
            " left";
  } else {
    Line += Share >= 1 ? "done    " : "        ";
  }
  return Line + "     ";
}

} // namespace

bool FolderJob(const TRunState& S) {
  return S.ParamList.Given("f") && S.ParamList.Given("o") && !S.ParamList.Given("i") &&
         (S.ManualMode || S.AutoMode || S.LoudnessMode);
}

int RunFolder(TRunState& S, TErrorPause Pause) {
  TFolderSet Folders = OpenFolders(S.ParamList.Value("f"), S.ParamList.Value("o"));
  std::vector<TFileResult> Files = ListFiles(Folders);
  AskForTheSet(S, Folders, Files);

  const auto Start = std::chrono::steady_clock::now();
  uint64_t Total = 0;
  for (const TFileResult& F : Files)
    Total += F.Frames * CountedPasses(S);
  std::atomic<uint64_t> FramesDone{0};
  std::atomic<std::size_t> Next{0};
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::size_t> Finished; // the files finished since the main thread last looked

  const auto Work = [&] {
    for (std::size_t I; (I = Next++) < Files.size();) {
      RunFile(S, Folders, Files[I], [&FramesDone](uint32_t Frames) { FramesDone += Frames; });
      const std::lock_guard<std::mutex> Guard(Lock);
      Finished.push_back(I);
      Changed.notify_one();
    }
  };
  const unsigned Workers =
      static_cast<unsigned>(std::min<std::size_t>(Files.size(), FolderWorkers()));
  std::vector<std::thread> Threads;
  for (unsigned W = 0; W < Workers; ++W)
    Threads.emplace_back(Work);

  // The main thread prints: a failed file's error line as it ends, and the set's progress line.
  const bool Watched = ConsoleIsWatched();
  std::size_t Shown = 0; // the length of the progress line on the console
  std::size_t Done = 0;
  bool AnyFailed = false;
  while (Done < Files.size()) {
    std::vector<std::size_t> Now;
    {
      std::unique_lock<std::mutex> Guard(Lock);
      Changed.wait_for(Guard, std::chrono::milliseconds(250), [&] { return !Finished.empty(); });
      Now.swap(Finished);
    }
    for (std::size_t I : Now) {
      ++Done;
      if (!Files[I].Error.empty()) {
        AnyFailed = true;
        ConsoleWrite("\r" + std::string(Shown, ' ') + "\r");
        Shown = 0;
        ShowError(std::runtime_error(Files[I].Name + ": " + Files[I].Error), [] {});
      }
    }
    if (!Now.empty() || Watched) {
      const double Seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
      const double Share =
          Total > 0 ? std::min(1.0, static_cast<double>(FramesDone) / static_cast<double>(Total))
                    : static_cast<double>(Done) / static_cast<double>(Files.size());
      const std::string Line =
          ProgressLine(Done, Files.size(), Done == Files.size() ? 1.0 : Share, Seconds);
      ConsoleWrite(Line);
      ConsoleFlush();
      Shown = Line.size() - 1;
    }
  }
  for (std::thread& T : Threads)
    T.join();
  ConsoleWrite("\r\nProcessing time: " + FormatElapsed(std::chrono::steady_clock::now() - Start) +
               "\r\n\r\n");
  ConsoleWrite(SummaryTable(Files, nullptr));
  if (S.ReportForm == TReportForm::Json)
    S.ReportJson = SummaryJson(Files, nullptr);
  ConsoleFlush();
  if (AnyFailed)
    Pause();
  return AnyFailed ? 1 : 0;
}

} // namespace ampliva
