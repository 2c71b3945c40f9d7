// The places where the window meets the desktop: message boxes, file dialogs, the process start,
// the program's own location and end, and its stored settings. Tests replace them to record what
// the window does.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QFileDialog;
class QSettings;

namespace ampwin {

// The caption of the window, the plain message boxes and the standard error box.
inline const QString ApplicationTitle = QStringLiteral("Intermediate GUI for Ampliva CLI");

// How a start of the console program ended: started, or one of the four failures that the
// window reports, each with its own message (StartFailureMessage in ProcessStart.h).
enum class TStartResult { Started, NoResources, FileNotFound, PathNotFound, BadExecutable };

class IMessages {
public:
  virtual ~IMessages() = default;
  // The application's standard error box: title caption, error icon, one OK button.
  virtual void ShowErrorBox(const QString& Text) = 0;
  // A plain box: title caption, no icon, one OK button.
  virtual void ShowMessage(const QString& Text) = 0;
  // The box for the missing console program: caption "Error", error icon, one OK button.
  virtual void ShowMissingProgram(const QString& Text) = 0;
};

class IFileDialogs {
public:
  virtual ~IFileDialogs() = default;
  // Shows the dialog modally, opened on Preset; the chosen name, or nothing when cancelled.
  virtual std::optional<QString> Run(QFileDialog& Dialog, const QString& Preset) = 0;
};

class IProcessStarter {
public:
  virtual ~IProcessStarter() = default;
  // Arguments[0] is the program; CommandLine is the same run as one displayable line.
  virtual TStartResult Start(const QString& CommandLine, const QStringList& Arguments) = 0;
};

class IHost {
public:
  virtual ~IHost() = default;
  // The folder that holds the running program's executable.
  virtual QString ExecutableFolder() const = 0;
  // Ends the program at once; a test double records the code and returns.
  virtual void EndProgram(int ExitCode) = 0;
};

struct TSeams {
  IMessages& Messages;
  IFileDialogs& Dialogs;
  IProcessStarter& Starter;
  IHost& Host;
  // The window's stored settings (paths, preset, page last used); a test gives a file of its own.
  QSettings& Settings;
};

} // namespace ampwin
