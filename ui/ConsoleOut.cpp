// Console output through stdio, so that every line the program prints shares one buffer and
// appears in the order it was written.
#include "WaveUI.h"

#include "WaveErrors.h"

#include <cstdio>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ampliva {

namespace {

// Drops what could not be written, so that a later line (the error report) is not preceded by
// the same failing bytes again, and raises the console's I/O error.
[[noreturn]] void RaiseWriteError() {
  __fpurge(stdout);
  clearerr(stdout);
  throw EInOutError("File I/O error writing to standard output.");
}

} // namespace

void ConsoleWrite(std::string_view Text) {
  if (Text.empty())
    return;
  if (std::fwrite(Text.data(), 1, Text.size(), stdout) != Text.size())
    RaiseWriteError();
}

void ConsoleFlush() {
  if (std::fflush(stdout) != 0)
    RaiseWriteError();
}

bool ConsoleIsWatched() {
  struct stat St {};
  if (::isatty(STDOUT_FILENO) || ::fstat(STDOUT_FILENO, &St) != 0)
    return true;
  return S_ISFIFO(St.st_mode) || S_ISSOCK(St.st_mode);
}

} // namespace ampliva
