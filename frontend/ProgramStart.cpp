#include "ProgramStart.h"

#include "GUIForm.h"

#include <QApplication>
#include <QScreen>

namespace ampwin {

void SetProgramNames() {
  QCoreApplication::setOrganizationName(QStringLiteral("Ampliva"));
  QCoreApplication::setApplicationName(QStringLiteral("ampwin"));
}

int RunAmpwin(QApplication& Application, TSeams Seams) {
  // The create event already runs UpdateMemo, which may end the program before any window.
  TGUIForm GUIForm(Seams);
  if (const QScreen* Screen = QGuiApplication::primaryScreen())
    GUIForm.move(Screen->availableGeometry().center() - GUIForm.rect().center());
  GUIForm.show();
  Application.exec();
  return 0;
}

} // namespace ampwin
