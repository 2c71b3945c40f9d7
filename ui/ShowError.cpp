// The error line that ends a run, followed by a pause so that the user can read it before a
// console window that the front end opened closes.
#include "WaveUI.h"

#include <cerrno>
#include <ctime>

namespace ampliva {

namespace {

// Sleeps the whole interval even when signals interrupt it.
void PauseMilliseconds(long Milliseconds) {
  timespec Remaining{Milliseconds / 1000, (Milliseconds % 1000) * 1000000L};
  while (nanosleep(&Remaining, &Remaining) != 0 && errno == EINTR) {
  }
}

} // namespace

void ShowError(const std::exception& Error) {
  ConsoleWrite(std::string("*ERROR* - ") + Error.what() + "\r\n");
  ConsoleFlush();
  PauseMilliseconds(1000);
}

} // namespace ampliva
