// Test seam: a file system without unnamed files (vfat, many network and FUSE file systems).
// Preloaded into ampcon (LD_PRELOAD), it fails every O_TMPFILE open with EOPNOTSUPP, as such a
// file system does, so that the run takes its hidden-temporary way; every other open passes
// through unchanged.
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int OpenAt(int Folder, const char* Path, int Flags, mode_t Mode) {
  if ((Flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_openat, Folder, Path, Flags, Mode));
}

// The mode argument is there only when the flags create a file.
mode_t ModeOf(int Flags, va_list Arguments) {
  return (Flags & O_CREAT) || (Flags & O_TMPFILE) == O_TMPFILE ? va_arg(Arguments, mode_t) : 0;
}

} // namespace

extern "C" int open(const char* Path, int Flags, ...) {
  va_list Arguments;
  va_start(Arguments, Flags);
  const mode_t Mode = ModeOf(Flags, Arguments);
  va_end(Arguments);
  return OpenAt(AT_FDCWD, Path, Flags, Mode);
}

extern "C" int openat(int Folder, const char* Path, int Flags, ...) {
  va_list Arguments;
  va_start(Arguments, Flags);
  const mode_t Mode = ModeOf(Flags, Arguments);
  va_end(Arguments);
  return OpenAt(Folder, Path, Flags, Mode);
}

extern "C" int open64(const char* Path, int Flags, ...) __attribute__((alias("open")));
extern "C" int openat64(int Folder, const char* Path, int Flags, ...)
    __attribute__((alias("openat")));
