// ampwin: a small window that sets up one run of the console program ampcon, previews its
// command line and starts it in a terminal window of its own.
#include "ProcessStart.h"
#include "ProgramStart.h"
#include "RealSeams.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char** argv) {
  QApplication Application(argc, argv);
  ampwin::SetProgramNames();
  QSettings Settings; // under the names just set
  ampwin::TBoxMessages Messages;
  ampwin::TModalDialogs Dialogs;
  ampwin::TTerminalStarter Starter;
  ampwin::TProcessHost Host;
  return ampwin::RunAmpwin(Application, {Messages, Dialogs, Starter, Host, Settings});
}
