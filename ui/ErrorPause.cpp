// The pause after the error line, so that the user can read it before a console window that the
// front end opened closes. A harness that runs many jobs in one process passes its own instead.
#include "WaveUI.h"

#include <cerrno>
#include <ctime>

namespace ampliva {

// Sleeps the whole second even when signals interrupt it.
void ErrorPause() {
  timespec Remaining{1, 0};
  while (nanosleep(&Remaining, &Remaining) != 0 && errno == EINTR) {
  }
}

} // namespace ampliva
