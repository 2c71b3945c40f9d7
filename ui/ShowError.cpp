// The error line that ends a run, followed by the pause.
#include "WaveUI.h"

namespace ampliva {

void ShowError(const std::exception& Error, TErrorPause Pause) {
  // A message never needs a control character; the names it quotes may hold any.
  ConsoleWrite("*ERROR* - " + TerminalSafe(Error.what()) + "\r\n");
  ConsoleFlush();
  Pause();
}

} // namespace ampliva
