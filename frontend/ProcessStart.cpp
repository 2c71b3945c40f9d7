#include "ProcessStart.h"

#include "Paths.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtGlobal>

namespace ampwin {

namespace {

// An executable program starts with the ELF magic or an interpreter line.
bool HasProgramMagic(const QString& Program) {
  QFile File(Program);
  if (!File.open(QIODevice::ReadOnly))
    return false;
  const QByteArray Head = File.read(4);
  return Head.startsWith("\x7f"
                         "ELF") ||
         Head.startsWith("#!");
}

// Runs "$@" and reports how it ended. Ctrl+C ends the run but not the window: the trap
// (unlike an ignored signal) is not inherited by the run. Closing the window ends both.
// clang-format off
constexpr char WaitingScript[] = R"script(trap : INT
"$@"
status=$?
if [ "$status" -eq 0 ]; then
  printf '\n%s' 'ampcon finished.'
elif [ "$status" -gt 128 ]; then
  printf '\nampcon was ended by signal %s (exit code %s).' "$(kill -l "$status")" "$status"
else
  printf '\nampcon ended with exit code %s.' "$status"
fi
printf ' Press Enter to close this window.'
read -r answer
)script";
// clang-format on

} // namespace

QStringList TerminalSizeOptions(const QString& Terminal) {
  static const QStringList Sized{QStringLiteral("xterm"),       QStringLiteral("uxterm"),
                                 QStringLiteral("lxterm"),      QStringLiteral("koi8rxterm"),
                                 QStringLiteral("rxvt"),        QStringLiteral("urxvt"),
                                 QStringLiteral("rxvt-unicode")};
  // By the program a link leads to: x-terminal-emulator is named for no terminal.
  const QString Target = QFileInfo(Terminal).canonicalFilePath();
  if (!Sized.contains(QFileInfo(Target.isEmpty() ? Terminal : Target).fileName()))
    return {};
  return {QStringLiteral("-geometry"),
          QStringLiteral("%1x%2").arg(TerminalColumns).arg(TerminalRows)};
}

QStringList TerminalArguments(const QStringList& Arguments) {
  return QStringList{QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                     QString::fromLatin1(WaitingScript), QStringLiteral("ampcon")} +
         Arguments;
}

TStartResult CheckProgram(const QString& Program) {
  const QFileInfo Info(Program);
  if (!Info.exists()) {
    const QFileInfo Folder(FolderPart(Program));
    return Folder.isDir() ? TStartResult::FileNotFound : TStartResult::PathNotFound;
  }
  if (!Info.isFile() || !Info.isExecutable() || !HasProgramMagic(Program))
    return TStartResult::BadExecutable;
  return TStartResult::Started;
}

QString StartFailureMessage(TStartResult Result) {
  switch (Result) {
  case TStartResult::NoResources:
    return QStringLiteral("Could not start process.");
  case TStartResult::FileNotFound:
    return QStringLiteral("EXE file not found.");
  case TStartResult::PathNotFound:
    return QStringLiteral("Path to EXE file not found.");
  case TStartResult::BadExecutable:
    return QStringLiteral("EXE file was no windows executable.");
  case TStartResult::Started:
    break;
  }
  return QString();
}

TTerminalLookup EnvironmentTerminalLookup() {
  return {qEnvironmentVariable("TERMINAL"), {}};
}

QString FindTerminal(const TTerminalLookup& Lookup) {
  QStringList Candidates{QStringLiteral("x-terminal-emulator"), QStringLiteral("xterm")};
  if (!Lookup.Preferred.isEmpty())
    Candidates.prepend(Lookup.Preferred);
  for (const QString& Name : Candidates) {
    // An absolute name counts when it is executable; any other is looked for on the path.
    const QString Found = QStandardPaths::findExecutable(Name, Lookup.SearchPath);
    if (!Found.isEmpty())
      return Found;
  }
  return QString();
}

TTerminalStarter::TTerminalStarter()
    : TTerminalStarter(EnvironmentTerminalLookup(),
                       [](const QString& Program, const QStringList& Arguments) {
                         return QProcess::startDetached(Program, Arguments);
                       }) {}

TStartResult TTerminalStarter::Start(const QString& CommandLine, const QStringList& Arguments) {
  if (Arguments.isEmpty())
    return TStartResult::NoResources;
  const TStartResult Check = CheckProgram(Arguments.front());
  if (Check != TStartResult::Started)
    return Check;
  const QString Terminal = FindTerminal(Lookup_);
  if (Terminal.isEmpty())
    return TStartResult::NoResources;
  qInfo().noquote() << "ampwin: starting" << CommandLine << "in" << Terminal;
  // The run inherits our current folder and environment; nothing is kept of the process.
  if (!Launch_(Terminal, TerminalSizeOptions(Terminal) + TerminalArguments(Arguments)))
    return TStartResult::NoResources;
  return TStartResult::Started;
}

} // namespace ampwin
