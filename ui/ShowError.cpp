// The error line that ends a run, followed by the pause.
#include "WaveUI.h"

namespace ampliva {

void ShowError(const std::exception& Error, TErrorPause Pause) {
  ConsoleWrite(std::string("*ERROR* - ") + Error.what() + "\r\n");
  ConsoleFlush();
  Pause();
}

} // namespace ampliva
