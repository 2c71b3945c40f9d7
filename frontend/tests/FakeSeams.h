// Test doubles of the window's seams: they record what the window shows and starts.
#pragma once

#include "GUIForm.h"
#include "ProcessStart.h"
#include "Seams.h"

#include <QFile>
#include <QList>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace ampwin::test {

struct TFakeMessages : IMessages {
  QStringList ErrorBoxes, Messages, Missing;
  void ShowErrorBox(const QString& Text) override { ErrorBoxes << Text; }
  void ShowMessage(const QString& Text) override { Messages << Text; }
  void ShowMissingProgram(const QString& Text) override { Missing << Text; }
  int Count() const { return int(ErrorBoxes.size() + Messages.size() + Missing.size()); }
};

struct TFakeDialogs : IFileDialogs {
  std::optional<QString> Answer;
  QStringList Presets;
  QList<QFileDialog*> Shown;
  std::optional<QString> Run(QFileDialog& Dialog, const QString& Preset) override {
    Shown << &Dialog;
    Presets << Preset;
    return Answer;
  }
};

struct TFakeStarter : IProcessStarter {
  TStartResult Result = TStartResult::Started;
  QStringList Lines;
  QList<QStringList> Arguments;
  TStartResult Start(const QString& Line, const QStringList& Args) override {
    Lines << Line;
    Arguments << Args;
    return Result;
  }
};

// The launch behind the terminal starter: records what would be started, and answers Result.
struct TFakeLaunch {
  bool Result = true;
  QStringList Programs;
  QList<QStringList> Arguments;
  TLaunch Function() {
    return [this](const QString& Program, const QStringList& Args) {
      Programs << Program;
      Arguments << Args;
      return Result;
    };
  }
};

struct TFakeHost : IHost {
  QString Folder;
  QList<int> ExitCodes;
  QString ExecutableFolder() const override { return Folder; }
  void EndProgram(int Code) override { ExitCodes << Code; }
};

// A small executable script standing in for the console program.
inline bool WriteFakeConsole(const QString& Path) {
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly))
    return false;
  File.write("#!/bin/sh\nexit 0\n");
  return File.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A window in a temporary folder that holds a console program (unless told otherwise) and the
// window's stored settings, never the user's.
struct TWindow {
  QTemporaryDir Dir;
  TFakeMessages Messages;
  TFakeDialogs Dialogs;
  TFakeStarter Starter;
  TFakeHost Host;
  QSettings Settings{Dir.filePath(QStringLiteral("ampwin.conf")), QSettings::IniFormat};
  std::unique_ptr<TGUIForm> Form;

  explicit TWindow(bool WithConsole = true) {
    Host.Folder = Dir.path();
    if (WithConsole)
      WriteFakeConsole(ConsolePath());
    Reopen();
  }
  // Closes the window and opens a new one with the same settings, as the next start does.
  void Reopen() {
    Form.reset();
    Form = std::make_unique<TGUIForm>(TSeams{Messages, Dialogs, Starter, Host, Settings});
  }
  QString ConsolePath() const { return Dir.path() + QStringLiteral("/ampcon"); }
  QString Quoted() const { return QLatin1Char('"') + ConsolePath() + QLatin1Char('"'); }
  QStringList Preview() const { return Form->CmdLineMemo->toPlainText().split(QLatin1Char('\n')); }
  // Shown and active, so that clicks and keys travel the real way.
  bool Show() {
    Form->show();
    Form->activateWindow();
    return QTest::qWaitForWindowActive(Form.get());
  }
};

} // namespace ampwin::test
