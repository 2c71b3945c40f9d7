// Removal of the output of a failed run: a header that declares samples that never came would
// pass for a finished recording.
#include "RunState.h"

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ampliva {

namespace {

bool SameFile(const struct stat& A, const struct stat& B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

} // namespace

void RemoveFailedOutput(const TRunState& S) {
  // Only a file that this run created or emptied: SaveHeader has given it to OutWave.
  if (!S.OutWave.FileHandle.IsOpen())
    return;
  struct stat Opened {};
  if (::fstat(S.OutWave.FileHandle.Fd(), &Opened) != 0 || !S_ISREG(Opened.st_mode))
    return; // a device such as /dev/null stays
  struct stat Input {};
  if (S.InWave.FileHandle.IsOpen() && ::fstat(S.InWave.FileHandle.Fd(), &Input) == 0 &&
      SameFile(Input, Opened))
    return; // never the input
  // The name as it stands now, through any links, must still be the file that was opened; a
  // file that another process put there meanwhile stays.
  const std::unique_ptr<char, decltype(&std::free)> Real(::realpath(S.OutPath.c_str(), nullptr),
                                                         &std::free);
  struct stat Named {};
  if (!Real || ::lstat(Real.get(), &Named) != 0 || !S_ISREG(Named.st_mode) ||
      !SameFile(Named, Opened))
    return;
  ::unlink(Real.get());
}

} // namespace ampliva
