// ampcon: raises the loudness of one RIFF WAVE file.
#include "EndingSignals.h"
#include "RunDriver.h"
#include "WaveErrors.h"

#include <clocale>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

const char* ClassName(const std::exception& Error) {
  using namespace ampliva;
  if (dynamic_cast<const EInOutError*>(&Error))
    return "EInOutError";
  if (dynamic_cast<const std::bad_alloc*>(&Error) || dynamic_cast<const EOutOfMemory*>(&Error))
    return "EOutOfMemory";
  if (dynamic_cast<const Exception*>(&Error))
    return "Exception";
  return "std::exception";
}

} // namespace

int main(int argc, char** argv) {
  // The user's locale gives the decimal separator of the range messages.
  std::setlocale(LC_ALL, "");
  // Every signal that ends a process ends this one, even where the kernel would drop it at its
  // default action (the init of a PID namespace, such as a container started without one).
  const ampliva::TEndingSignals Ending(nullptr);
  try {
    return ampliva::RunAmpcon(std::vector<std::string>(argv, argv + argc));
  } catch (const std::exception& Error) {
    // Standard output failed or memory ran out outside the job: report on standard error.
    std::fprintf(stderr, "%s: %s\n", ClassName(Error),
                 dynamic_cast<const std::bad_alloc*>(&Error) ? "Out of memory" : Error.what());
    return 1;
  }
}
