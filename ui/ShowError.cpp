// The error line that ends a run, followed by the pause of ErrorPause.cpp.
#include "WaveUI.h"

namespace ampliva {

void ShowError(const std::exception& Error) {
  ConsoleWrite(std::string("*ERROR* - ") + Error.what() + "\r\n");
  ConsoleFlush();
  ErrorPause();
}

} // namespace ampliva
