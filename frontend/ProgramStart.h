// The program's start: title, the one window, the event loop.
#pragma once

#include "Seams.h"

class QApplication;

namespace ampwin {

// Creates GUIForm, shows it centred and runs the event loop; the program's exit code.
int RunAmpwin(QApplication& Application, TSeams Seams);

} // namespace ampwin
