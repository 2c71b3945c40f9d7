// The run sequence of ampcon: banner, options, decision, the job with its single handler.
#include "CommandWords.h"
#include "Containers.h"
#include "Driver.h"
#include "DryRun.h"
#include "EndingSignals.h"
#include "FolderRun.h"
#include "Job.h"
#include "LoudnessRun.h"
#include "NumParam.h"
#include "OtherContainers.h"
#include "Passes.h"
#include "RunConsole.h"
#include "SystemError.h"
#include "WalkedOpen.h"
#include "WaveUI.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace ampliva {

namespace {

constexpr const char* Banner = "Ampliva ampcon 1.0.0 - loudness booster for RIFF WAVE audio";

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

std::string ProgramFileName(const std::string& Argv0) {
  const std::size_t Slash = Argv0.find_last_of('/');
  return Slash == std::string::npos ? Argv0 : Argv0.substr(Slash + 1);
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
  if (TakesContainers(S) && Open.File.IsOpen() && IsOtherContainer(Open.File.Fd()))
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
    if (S.Quiet)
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

void RunJob(TRunState& S) {
  OpenInput(S, true);
  if (S.AutoMode)
    CalibrateFactors(S);
  else if (S.ManualMode)
    ReadManualFactors(S);
  else {
    // The search measures outputs in the output's own sample type.
    SetOutputFormat(S);
    ReachLoudness(S);
  }
  if (!S.LoudnessMode)
    SetOutputFormat(S);
  if (S.DryRun) {
    // What would be written, measured and told; the output's figures are the report's in the
    // modes that have no loudness lines of their own.
    if (!S.LoudnessMode && S.ReportForm == TReportForm::None)
      S.ReportForm = TReportForm::Text;
    MeasureDryOutput(S);
    PrintLoudnessLines(S);
    Say(S, DryRunLine(S));
    return;
  }
  CreateOutput(S);
  if (S.LoudnessMode)
    BoostToLoudness(S);
  else if (S.ReportForm != TReportForm::None)
    BoostMeasured(S);
  else
    BoostPass(S);
  // A lossy output's figures are those it has as decoded, known once it is encoded.
  WriteOutputContainer(S);
  if (S.LoudnessMode || S.ReportForm != TReportForm::None)
    PrintLoudnessLines(S);
  S.OutWave.FinishOutput();
}

namespace {

// The report without a job: the input measured, nothing written.
void RunReport(TRunState& S) {
  OpenInput(S, false);
  MeasureInput(S);
  PrintLoudnessLines(S);
}

} // namespace

std::string CurrentDirectory() {
  std::string Buffer(4096, '\0');
  while (::getcwd(Buffer.data(), Buffer.size()) == nullptr) {
    if (errno != ERANGE)
      throw EInOutError("Cannot determine the current directory.");
    Buffer.resize(Buffer.size() * 2);
  }
  Buffer.resize(Buffer.find('\0'));
  return Buffer;
}

int RunAmpcon(const std::vector<std::string>& Args, TErrorPause Pause) {
  const TInfoRequest Info = InfoRequestOf(Args);
  if (Info == TInfoRequest::Version) {
    ConsoleWrite(std::string(Banner) + "\r\n");
    ConsoleFlush();
    return 0;
  }
  ConsoleWrite(std::string(Banner) + "\r\n\r\n");
  if (Info == TInfoRequest::Usage) {
    ConsoleWrite(UsageText(TerminalSafe(ProgramFileName(Args.empty() ? "ampcon" : Args[0]))) +
                 "\r\n");
    ConsoleFlush();
    return 0;
  }

  auto S = std::make_unique<TRunState>();
  bool AnyArgument = false;
  for (std::size_t I = 1; I < Args.size(); ++I) {
    const std::string& Arg = Args[I];
    if (Arg.empty())
      continue; // an empty argument is dropped, as an empty quoted one is
    AnyArgument = true;
    if (Arg[0] == '/' || Arg[0] == '-')
      S->ParamList.Add(Arg.substr(1));
    else
      ConsoleWrite("\"" + TerminalSafe(Arg) +
                   "\" - wrong format: parameters must start with \"/\" or \"-\"!\r\n");
  }

  S->InName = S->ParamList.Value("i");
  S->OutName = S->ParamList.Value("o");
  S->OutWave.AlwaysOverwrite = S->ParamList.Flag("y");
  S->DryRun = DryRunAsked(S->ParamList);
  S->ManualMode = S->ParamList.Given("b") && S->ParamList.Given("l");
  S->AutoMode = S->ParamList.Given("a") && S->ParamList.Given("m") && !S->ManualMode;
  S->LoudnessMode = S->ParamList.Given("u") && !S->ManualMode && !S->AutoMode;
  S->ReportForm = ReportFormOf(S->ParamList);
  // Loudness mode and the report read the extensible files that other tools export, and read
  // their headers as written (a damaged one fails with its fault); manual and automatic runs
  // alone keep refusing them and keep their lenient reading.
  S->InWave.ReadsExtensible = S->LoudnessMode || S->ReportForm != TReportForm::None;
  S->InWave.StrictHeader = S->InWave.ReadsExtensible;

  int ExitCode = 0;
  const bool Folder = FolderJob(*S);
  const bool Job = S->ParamList.Count() >= 2 && S->ParamList.Given("i") &&
                   S->ParamList.Given("o") && (S->ManualMode || S->AutoMode || S->LoudnessMode);
  // A report alone needs only the input; without a mode an /o is ignored. A mode option that
  // makes no job (half a pair, /p without /u) is the usage error it is without /r.
  bool ModeOption = false;
  for (const char* Name : {"b", "l", "a", "m", "u", "p"})
    ModeOption = ModeOption || S->ParamList.Given(Name);
  const bool ReportOnly = !Job && !Folder && S->ReportForm != TReportForm::None &&
                          S->ParamList.Given("i") && !ModeOption;
  if (Job || Folder)
    ConsoleWrite(OverriddenLine(S->ParamList, S->ManualMode, S->AutoMode, S->LoudnessMode, Folder));
  // With /r=json a run that a signal ends still ends with its JSON line.
  std::optional<TEndingSignals> SignalLine;
  if (S->ReportForm == TReportForm::Json)
    SignalLine.emplace(WriteSignalEndJson);
  // A failure: its line, and with /r=json its JSON object.
  const auto Failed = [&](const std::exception& Error) {
    // Loudness mode and the report have no fixed texts: their messages say what happened to
    // which file. Manual and automatic runs keep theirs.
    const bool Plain = S->LoudnessMode || S->ReportForm != TReportForm::None;
    const std::runtime_error Shown(Plain ? PlainMessage(Error, S->InPath, S->OutPath)
                                         : std::string(Error.what()));
    ShowError(Shown, Pause);
    if (S->ReportForm == TReportForm::Json)
      S->ReportJson = ErrorJson(*S, Shown.what());
    ExitCode = 1;
  };
  if (Folder) {
    try {
      ExitCode = RunFolder(*S, Pause);
    } catch (const std::bad_alloc&) {
      Failed(EOutOfMemory());
    } catch (const std::exception& Error) {
      Failed(Error);
    }
  } else if (ReportOnly) {
    try {
      RunReport(*S);
    } catch (const std::bad_alloc&) {
      Failed(EOutOfMemory());
    } catch (const std::exception& Error) {
      Failed(Error);
    }
  } else if (!Job) {
    ConsoleWrite(MissingOutputLine(S->ParamList, S->ManualMode || S->AutoMode || S->LoudnessMode));
    ConsoleWrite(UsageText(TerminalSafe(ProgramFileName(Args.empty() ? "ampcon" : Args[0]))));
    ExitCode = AnyArgument ? 2 : 0;
    if (AnyArgument && S->ReportForm == TReportForm::Json)
      S->ReportJson = ErrorJson(*S, "The options make no job; see the usage text above.");
  } else {
    try {
      RunJob(*S);
    } catch (const std::bad_alloc&) {
      S->OutWave.DiscardOutput();
      Failed(EOutOfMemory());
    } catch (const std::exception& Error) {
      S->OutWave.DiscardOutput();
      Failed(Error);
    }
  }
  ConsoleWrite("\r\n");
  // The JSON report is the last line, for a reader that takes only that.
  if (!S->ReportJson.empty())
    ConsoleWrite(S->ReportJson + "\r\n");
  ConsoleFlush();
  return ExitCode;
}

} // namespace ampliva
