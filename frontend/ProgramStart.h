// The program's start: its names, the one window, the event loop.
#pragma once

#include "Seams.h"

class QApplication;

namespace ampwin {

// The organisation and application names, under which the window's setting is stored:
// $XDG_CONFIG_HOME/Ampliva/ampwin.conf.
void SetProgramNames();

// Creates GUIForm, shows it centred and runs the event loop; the program's exit code.
int RunAmpwin(QApplication& Application, TSeams Seams);

} // namespace ampwin
