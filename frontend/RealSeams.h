// The desktop's side of the seams: real message boxes, file dialogs and the program's own
// location and end.
#pragma once

#include "Seams.h"

namespace ampwin {

class TBoxMessages : public IMessages {
public:
  void ShowErrorBox(const QString& Text) override;
  void ShowMessage(const QString& Text) override;
  void ShowMissingProgram(const QString& Text) override;
};

class TModalDialogs : public IFileDialogs {
public:
  std::optional<QString> Run(QFileDialog& Dialog, const QString& Preset) override;
};

class TProcessHost : public IHost {
public:
  QString ExecutableFolder() const override;
  void EndProgram(int ExitCode) override;
};

} // namespace ampwin
