// Removal of the output of a failed or killed run: a header that declares samples that never
// came would pass for a finished recording.
#include "RunState.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ampliva {

namespace {

// The output as this run created or emptied it: its name through any links, and its identity.
struct TRemovable {
  char RealPath[PATH_MAX];
  dev_t Device;
  ino_t Inode;
};

// Whether the output may be removed: only a file that this run created or emptied (SaveHeader
// has given it to OutWave), a regular file (a device such as /dev/null stays), never the input,
// and only while its name, through any links, still names that file.
bool FindRemovable(const TRunState& S, TRemovable& Out) noexcept {
  if (!S.OutWave.FileHandle.IsOpen())
    return false;
  struct stat Opened {};
  if (::fstat(S.OutWave.FileHandle.Fd(), &Opened) != 0 || !S_ISREG(Opened.st_mode))
    return false;
  struct stat Input {};
  if (S.InWave.FileHandle.IsOpen() && ::fstat(S.InWave.FileHandle.Fd(), &Input) == 0 &&
      Input.st_dev == Opened.st_dev && Input.st_ino == Opened.st_ino)
    return false;
  if (::realpath(S.OutPath.c_str(), Out.RealPath) == nullptr)
    return false;
  Out.Device = Opened.st_dev;
  Out.Inode = Opened.st_ino;
  return true;
}

// Async-signal-safe: unlinks the name only while it still is the file that was opened; a file
// that another process put there meanwhile stays.
void UnlinkIfSame(const TRemovable& Output) noexcept {
  struct stat Named {};
  if (::lstat(Output.RealPath, &Named) == 0 && S_ISREG(Named.st_mode) &&
      Named.st_dev == Output.Device && Named.st_ino == Output.Inode)
    ::unlink(Output.RealPath);
}

// The output a signal removes, from its creation until its last block is written. A signal
// handler reaches only static storage.
TRemovable Armed;
volatile sig_atomic_t IsArmed = 0;

} // namespace

void RemoveFailedOutput(const TRunState& S) {
  DisarmOutputRemoval();
  TRemovable Output;
  if (FindRemovable(S, Output))
    UnlinkIfSame(Output);
}

void ArmOutputRemoval(const TRunState& S) noexcept {
  IsArmed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (FindRemovable(S, Armed)) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    IsArmed = 1;
  }
}

void DisarmOutputRemoval() noexcept {
  IsArmed = 0;
}

void RemoveArmedOutput() noexcept {
  if (IsArmed)
    UnlinkIfSame(Armed);
}

} // namespace ampliva
