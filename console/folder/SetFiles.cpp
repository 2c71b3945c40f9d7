// The files of a folder run as runs of their own (SetFiles.h).
#include "folder/SetFiles.h"

#include "folder/FolderSummary.h"
#include "loudness/DualMono.h"
#include "report/GainWords.h"
#include "run/SystemError.h"

#include "WaveErrors.h"

#include <algorithm>
#include <new>

namespace ampliva {

namespace {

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

} // namespace

std::unique_ptr<TRunState> FileRun(const TRunState& Set, const TFolderSet& Folders,
                                   const TFileResult& File, std::function<void(uint32_t)> Counter) {
  auto S = std::make_unique<TRunState>();
  S->ParamList = Set.ParamList;
  S->Command = Set.Command;
  // Relative to the held folders: a folder swapped for a link meanwhile changes nothing.
  S->InName = S->OutName = File.Name;
  S->InFrom = Folders.In.Fd();
  S->OutFrom = Folders.Out.Fd();
  S->InFromShown = Folders.InShown;
  S->OutFromShown = Folders.OutShown;
  S->OutputStream = false; // a reader of a FIFO could hold the set without end
  S->SetInputs = Folders.Inputs;
  S->SetFile = true;
  S->Progress = std::move(Counter);
  S->Threads = 1; // the files share the cores
  S->InWave.ReadsExtensible = S->InWave.StrictHeader = S->Command.NewReading;
  S->OutWave.AlwaysOverwrite = Folders.Overwrite;
  return S;
}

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

void Keep(const TRunState& S, TFileResult& R) {
  R.Boost = S.BoostFactor;
  R.Limit = S.LimitFactor;
  R.GainDb = GainDb(S.BoostFactor, S.LimitFactor);
  R.CurveDb = S.InMeter ? CurveDb(S.BoostFactor, S.InMeter->SamplePeak()) : 0.0;
  R.Truncated = S.Truncated;
  R.DualMono = DualMono(S);
  R.FramesDeclared = S.DeclaredFrames;
  R.FramesRead = S.TotalFrames;
  if (S.OutMeter)
    R.Out = S.OutMeter->Result();
}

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

int Summarise(TRunState& Set, const std::vector<TFileResult>& Files, const TAlbumFigures* Album,
              bool Failed, TErrorPause Pause) {
  ConsoleWrite(SummaryTable(Files, Album));
  if (Set.Command.DryRun)
    ConsoleWrite("Dry run: the figures are those the outputs would measure; nothing was "
                 "written.\r\n");
  if (Set.Command.Report == TReportForm::Json) {
    Set.ReportJson = SummaryJson(Files, Album);
    if (Set.Command.DryRun)
      Set.ReportJson.insert(Set.ReportJson.size() - 1, ",\"dry_run\":true");
  }
  ConsoleFlush();
  if (Failed)
    Pause();
  return Failed ? 1 : 0;
}

} // namespace ampliva
