// Starting the console program: the checks that tell the start failures apart, their messages,
// and the detached start inside a terminal window of its own.
#pragma once

#include "Seams.h"

#include <functional>

namespace ampwin {

// Why Program cannot be started, checked before any terminal starts; Started when it can.
TStartResult CheckProgram(const QString& Program);

// The message of a failed start; empty for a start.
QString StartFailureMessage(TStartResult Result);

// Where the terminal emulator is looked for: the user's choice ($TERMINAL, a name on the search
// path or an absolute path) and the search path itself (empty: the PATH of the environment).
struct TTerminalLookup {
  QString Preferred;
  QStringList SearchPath;
};

// The lookup of the running program: $TERMINAL and PATH.
TTerminalLookup EnvironmentTerminalLookup();

// The terminal emulator to start, in this order: the preferred one, Debian's
// x-terminal-emulator, xterm. Each accepts "-e program args..."; empty when none is found.
QString FindTerminal(const TTerminalLookup& Lookup);

// The terminal's size: wider than the 80 columns of a folder run's summary, so that a long
// file name or a narrow font leaves it whole.
inline constexpr int TerminalColumns = 100;
inline constexpr int TerminalRows = 32;

// The options that give Terminal that size: "-geometry COLUMNSxROWS" for the xterm and rxvt
// families, which take it (Terminal may be a link to one, as x-terminal-emulator is); none for
// any other terminal, which keeps the size its own settings give.
QStringList TerminalSizeOptions(const QString& Terminal);

// What the terminal emulator runs: after "-e", a shell with a fixed script that runs Arguments
// (the console program and its arguments) as they are, as "$@", then shows one line saying how
// the run ended and waits for Enter, so that the closing statistics can be read. No text of a
// field is ever part of the script.
QStringList TerminalArguments(const QStringList& Arguments);

// Starts Program with Arguments detached, without a shell; false when it could not be started.
using TLaunch = std::function<bool(const QString& Program, const QStringList& Arguments)>;

// Runs the console program in a terminal emulator started detached. The terminal passes the
// argument vector after "-e" through unchanged, and the waiting script passes it on as "$@", so
// field texts reach the program as they were typed.
class TTerminalStarter : public IProcessStarter {
public:
  TTerminalStarter();
  TTerminalStarter(TTerminalLookup Lookup, TLaunch Launch)
      : Lookup_(std::move(Lookup)), Launch_(std::move(Launch)) {}
  TStartResult Start(const QString& CommandLine, const QStringList& Arguments) override;

private:
  TTerminalLookup Lookup_;
  TLaunch Launch_;
};

} // namespace ampwin
