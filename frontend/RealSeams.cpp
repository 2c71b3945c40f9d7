#include "RealSeams.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

namespace ampwin {

namespace {

void ShowBox(QMessageBox::Icon Icon, const QString& Caption, const QString& Text) {
  QMessageBox Box(Icon, Caption, Text, QMessageBox::Ok);
  Box.setWindowModality(Qt::ApplicationModal);
  // Centred on the screen rather than on a window.
  Box.adjustSize();
  if (const QScreen* Screen = QGuiApplication::primaryScreen())
    Box.move(Screen->availableGeometry().center() - Box.rect().center());
  Box.exec();
}

} // namespace

void TBoxMessages::ShowErrorBox(const QString& Text) {
  ShowBox(QMessageBox::Critical, ApplicationTitle, Text);
}

void TBoxMessages::ShowMessage(const QString& Text) {
  ShowBox(QMessageBox::NoIcon, ApplicationTitle, Text);
}

void TBoxMessages::ShowMissingProgram(const QString& Text) {
  ShowBox(QMessageBox::Critical, QStringLiteral("Error"), Text);
}

std::optional<QString> TModalDialogs::Run(QFileDialog& Dialog, const QString& Preset) {
  Dialog.selectFile(Preset);
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return Dialog.selectedFiles().front();
}

QString TProcessHost::ExecutableFolder() const {
  return QCoreApplication::applicationDirPath();
}

void TProcessHost::EndProgram(int ExitCode) {
  // At once, from inside any handler: no further window or event may follow.
  std::fflush(nullptr);
  std::_Exit(ExitCode);
}

} // namespace ampwin
