// Starting the console program: the checks that tell the start failures apart, their messages,
// and the detached start inside a terminal window of its own.
#pragma once

#include "Seams.h"

namespace ampwin {

// Why Program cannot be started, checked before any terminal starts; Started when it can.
TStartResult CheckProgram(const QString& Program);

// The message of a failed start; empty for a start.
QString StartFailureMessage(TStartResult Result);

// Runs the console program in a terminal emulator started detached. The terminal must pass the
// argument vector through unchanged, which xterm's "-e program args..." does; no shell is
// involved, so field texts reach the program as they were typed.
class TTerminalStarter : public IProcessStarter {
public:
  explicit TTerminalStarter(QString Terminal = QStringLiteral("xterm"))
      : Terminal_(std::move(Terminal)) {}
  TStartResult Start(const QString& CommandLine, const QStringList& Arguments) override;

private:
  QString Terminal_;
};

} // namespace ampwin
