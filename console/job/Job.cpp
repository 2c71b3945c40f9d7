// One file's job (Job.h).
#include "job/Job.h"

#include "cli/PathForm.h"
#include "job/Containers.h"
#include "job/DryRun.h"
#include "loudness/LoudnessMode.h"
#include "passes/BlockPipeline.h"
#include "passes/GainSetup.h"
#include "report/LoudnessReport.h"
#include "run/RunConsole.h"

#include "EndingSignals.h"
#include "OtherContainers.h"
#include "WalkedOpen.h"
#include "WaveUI.h"

#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>

namespace ampliva {

namespace {

EInOutError NotRegularFile(const std::string& Path) {
  return EInOutError("Input file \"" + Path + "\" is not a regular file.");
}

// The input named as the output by another spelling (a symbolic or hard link): the same file.
bool SameFile(const std::string& Input, const std::string& Output) {
  struct stat In {};
  struct stat Out {};
  return ::stat(Input.c_str(), &In) == 0 && ::stat(Output.c_str(), &Out) == 0 &&
         In.st_dev == Out.st_dev && In.st_ino == Out.st_ino;
}

} // namespace

// Steps from the input's header to the allocated block buffers; the output's path is checked
// too where the run writes one. The paths as given decide which files are read and written; their
// absolute forms only name them in messages.
void OpenInput(TRunState& S, bool WithOutput) {
  TExtWaveFile& In = S.InWave;
  const bool Set = S.InFrom != AT_FDCWD;
  const std::string Cwd = Set ? std::string() : CurrentDirectory();
  const std::string& Input = S.InName;
  S.InPath = Set ? S.InFromShown + "/" + Input : AbsolutePath(Input, Cwd);
  // Walked as outputs are: another user's link in a shared folder is not followed, and nothing
  // but a regular file is opened (a FIFO would make a plain open wait for a writer).
  TWalkedOpen Open = OpenToRead(Input, S.InFrom, S.InFromShown);
  if (!Open.RefusedLink.empty())
    throw EInOutError("Input file \"" + Open.RefusedLink +
                      "\" is a symbolic link of another user in a shared folder: not followed.");
  if (!Open.Found || S_ISDIR(Open.Stat.st_mode))
    throw EInOutError("Input file \"" + S.InPath + "\" does not exist.");
  if (!S_ISREG(Open.Stat.st_mode) || Open.Error == ENXIO)
    throw NotRegularFile(S.InPath);
  S.InputId = {Open.Stat.st_dev, Open.Stat.st_ino, S.InPath};
  if (WithOutput) {
    S.OutPath =
        S.OutFrom != AT_FDCWD ? S.OutFromShown + "/" + S.OutName : AbsolutePath(S.OutName, Cwd);
    // A trailing slash, which the absolute form drops, is the fault such a name reports.
    if (S.OutName.ends_with('/') && !S.OutPath.ends_with('/'))
      S.OutPath += '/';
    if (!Set && (S.OutPath == S.InPath || SameFile(Input, S.OutName)))
      throw EInOutError("Output file = input file = \"" + S.InPath + "\"");
  }

  // The modes that read the files people have decode another container once, into the RIFF WAVE
  // form the passes read; RIFF WAVE itself, and every file of a manual or automatic run, is read
  // as it is.
  if (S.Command.Containers && Open.File.IsOpen() && IsOtherContainer(Open.File.Fd()))
    Open.File = DecodeToWave(Open.File.Fd(), S.InPath);
  // A file that could not be opened (permission) fails as every failed open does.
  In.LoadHeader(std::move(Open.File));
  S.DataStart = In.FileHandle.Position();

  // Only whole frames that the file really holds count, so a truncated input gives an output
  // header that declares exactly what is written.
  struct stat St {};
  uint64_t Held = std::numeric_limits<uint64_t>::max();
  if (::fstat(In.FileHandle.Fd(), &St) == 0)
    Held = St.st_size > S.DataStart ? static_cast<uint64_t>(St.st_size - S.DataStart) : 0;
  S.TotalFrames = DataFrames(In, Held);
  if (In.StrictHeader) {
    S.DeclaredFrames = In.DataSize / FrameBytes(In); // not 0: DataFrames has divided by it
    S.Truncated = In.DataSize > Held;
  }
  S.BlockFrames = FramesPerBlock(In);

  const std::optional<bool> Float = AnnouncedAsFloat(In);
  if (!Float)
    return; // no buffers: the first read refuses the encoding
  Say(S, *Float ? "Sample type = float\r\n" : "Sample type = integer\r\n");
  // The byte count of a full block is checked as the header declares it, so its message comes
  // here whatever the file holds; the buffers themselves are sized by what the file holds.
  SampleBlockBytes(In, S.BlockFrames);
  const std::size_t BufferSamples =
      static_cast<std::size_t>(PoolBufferFrames(S)) * FrameSamples(In);
  for (std::size_t I = 0; I < PoolBufferCount(S); ++I)
    S.BlockPool[I].reset(new float[BufferSamples]);
}

void SetOutputFormat(TRunState& S) {
  TExtWaveFile& Out = S.OutWave;
  // The input's format, or the layout that the output type names.
  const std::string Type = S.ParamList.Value("t");
  std::optional<TSampleLayout> Layout;
  if (Type.size() == 1 && std::string_view("234f").find(Type[0]) != std::string_view::npos)
    Layout = Type[0] == 'f' ? TSampleLayout::Float()
                            : TSampleLayout::FilledInteger(static_cast<unsigned>(Type[0] - '0'));
  else if (!Type.empty())
    Say(S, "WARNING - Invalid output type, ignored (using same as input).\r\n");
  CopyFormat(S.InWave, Out, Layout);
  SetSizes(Out, S.TotalFrames);
  ChooseOutputContainer(S);
}

// Creates the output at the path as given (the engine walks it); the question names it by its
// absolute form. The engine holds the ending signals back until the output's undo is armed. The
// question, and the open of a FIFO that waits for its reader (a stream has nothing to undo), may
// still be ended by any signal.
void CreateOutput(TRunState& S) {
  const auto MayOverwrite = [&S](const std::string&) {
    if (S.SetFile)
      return false; // a folder run has asked for the whole set
    const TEndingSignalMask Free(TEndingSignalMask::Release);
    return AskYesNo("File \"" + S.OutPath + "\" already exists, overwrite?");
  };
  const auto WhileWaiting = [](const std::function<void()>& Open) {
    const TEndingSignalMask Free(TEndingSignalMask::Release);
    Open();
  };
  // No output is ever an input: not the one read, nor another of the set, by any link.
  const auto NoInput = [&S](const struct stat& Existing) {
    const auto Refuse = [&Existing](const TFileId& Id) {
      if (Id.Device == Existing.st_dev && Id.Inode == Existing.st_ino)
        throw EInOutError("Output file = input file = \"" + Id.Shown + "\"");
    };
    Refuse(S.InputId);
    if (S.SetInputs)
      for (const TFileId& Id : *S.SetInputs)
        Refuse(Id);
  };
  TExtWaveFile::TCreateOptions Options;
  Options.MayOverwrite = MayOverwrite;
  Options.WhileWaiting = WhileWaiting;
  Options.From = S.OutFrom;
  Options.ShownFrom = S.OutFromShown;
  Options.Streams = S.OutputStream;
  Options.CheckExisting = NoInput;
  S.OutWave.SaveHeader(S.OutName, Options);
  DivertOutput(S);
}

void AnalyseFile(TRunState& S) {
  OpenInput(S, true);
  switch (S.Command.Mode) {
  case TMode::Manual:
    ReadManualFactors(S);
    SetOutputFormat(S);
    break;
  case TMode::Automatic:
    ReadAutomaticTargets(S);
    AnalysisPass(S);
    break; // the output's format follows the calibration, whose failure comes first
  default:
    // The search measures outputs in the output's own sample type.
    SetOutputFormat(S);
    AnalyseLoudness(S);
  }
}

void ChooseFactors(TRunState& S, std::optional<float> AlbumAverage) {
  if (S.Command.Automatic()) {
    CalibrateFrom(S, AlbumAverage.value_or(S.Stats.AvgLevel));
    SetOutputFormat(S);
  } else if (S.Command.Loudness() && S.Command.Kind != TRunKind::Album) {
    SearchLoudness({&S});
  }
}

void WriteFile(TRunState& S) {
  const bool Loudness = S.Command.Loudness();
  const bool Album = S.Command.Kind == TRunKind::Album;
  if (S.Command.DryRun) {
    // What would be written, measured and told; the output's figures are the report's in the
    // modes that have no loudness lines of their own.
    MeasureDryOutput(S);
    if (Album && Loudness)
      CheckAlbumFile(S);
    PrintLoudnessLines(S);
    Say(S, DryRunLine(S));
    return;
  }
  CreateOutput(S);
  if (Loudness && Album) {
    // An album's curve is the set's: the file is measured as written and kept under the ceiling,
    // and the album is judged as one programme.
    WriteMeasured(S);
    CheckAlbumFile(S);
  } else if (Loudness) {
    BoostToLoudness(S);
  } else if (S.Command.JobReport != TReportForm::None) {
    BoostMeasured(S);
  } else {
    BoostPass(S);
  }
  // A lossy output's figures are those it has as decoded, known once it is encoded.
  WriteOutputContainer(S);
  if (Loudness || S.Command.JobReport != TReportForm::None)
    PrintLoudnessLines(S);
  S.OutWave.FinishOutput();
}

void RunJob(TRunState& S) {
  AnalyseFile(S);
  ChooseFactors(S);
  WriteFile(S);
}

void RunReport(TRunState& S) {
  OpenInput(S, false);
  MeasureInput(S);
  PrintLoudnessLines(S);
}

} // namespace ampliva
