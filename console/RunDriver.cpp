// The run sequence of ampcon: banner, options, the command's one decision, and the run with its
// single handler.
#include "RunDriver.h"

#include "cli/Command.h"
#include "cli/CommandWords.h"
#include "cli/UsageText.h"
#include "folder/FolderRun.h"
#include "job/Job.h"
#include "report/LoudnessReport.h"
#include "report/SignalEndJson.h"
#include "run/RunState.h"
#include "run/SystemError.h"

#include "EndingSignals.h"
#include "WaveErrors.h"
#include "WaveUI.h"

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

namespace ampliva {

namespace {

constexpr const char* Banner = "Ampliva ampcon 1.0.0 - loudness booster for RIFF WAVE audio";

std::string ProgramFileName(const std::string& Argv0) {
  const std::size_t Slash = Argv0.find_last_of('/');
  return Slash == std::string::npos ? Argv0 : Argv0.substr(Slash + 1);
}

} // namespace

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

  S->Command = ReadCommand(S->ParamList);
  const TCommand& C = S->Command;
  S->InName = S->ParamList.Value("i");
  S->OutName = S->ParamList.Value("o");
  S->OutWave.AlwaysOverwrite = C.Overwrite;
  S->InWave.ReadsExtensible = S->InWave.StrictHeader = C.NewReading;

  int ExitCode = 0;
  const bool Mode = C.Mode != TMode::None;
  if (C.Kind == TRunKind::Single || C.InSet())
    ConsoleWrite(OverriddenLine(S->ParamList, C.Manual(), C.Automatic(), C.Loudness(), C.InSet()));
  // With /r=json a run that a signal ends still ends with its JSON line.
  std::optional<TEndingSignals> SignalLine;
  if (C.Report == TReportForm::Json)
    SignalLine.emplace(WriteSignalEndJson);
  // A failure: its line, and with /r=json its JSON object.
  const auto Failed = [&](const std::exception& Error) {
    // Loudness mode and the report have no fixed texts: their messages say what happened to
    // which file. Manual and automatic runs keep theirs.
    const bool Plain = C.Loudness() || C.Report != TReportForm::None;
    const std::runtime_error Shown(Plain ? PlainMessage(Error, S->InPath, S->OutPath)
                                         : std::string(Error.what()));
    ShowError(Shown, Pause);
    if (C.Report == TReportForm::Json)
      S->ReportJson = ErrorJson(*S, Shown.what());
    ExitCode = 1;
  };
  if (C.InSet()) {
    try {
      ExitCode = RunFolder(*S, Pause);
    } catch (const std::bad_alloc&) {
      Failed(EOutOfMemory());
    } catch (const std::exception& Error) {
      Failed(Error);
    }
  } else if (C.Kind == TRunKind::Report) {
    try {
      RunReport(*S);
    } catch (const std::bad_alloc&) {
      Failed(EOutOfMemory());
    } catch (const std::exception& Error) {
      Failed(Error);
    }
  } else if (C.Kind == TRunKind::Usage) {
    ConsoleWrite(MissingOutputLine(S->ParamList, Mode));
    ConsoleWrite(UsageText(TerminalSafe(ProgramFileName(Args.empty() ? "ampcon" : Args[0]))));
    ExitCode = AnyArgument ? 2 : 0;
    if (AnyArgument && C.Report == TReportForm::Json)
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
