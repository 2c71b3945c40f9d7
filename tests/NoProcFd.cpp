// Test seam: a process that sees no /proc (a mount namespace or a chroot without it). Preloaded
// into ampcon (LD_PRELOAD), it fails stat and linkat on every /proc/self/fd path with ENOENT, as
// a missing /proc does; every other call passes through unchanged.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool InProc(const char* Path) {
  return Path != nullptr && std::strncmp(Path, "/proc/self/fd/", 14) == 0;
}

} // namespace

extern "C" int stat(const char* Path, struct stat* Status) {
  if (InProc(Path)) {
    errno = ENOENT;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_newfstatat, AT_FDCWD, Path, Status, 0));
}

extern "C" int linkat(int FromFolder, const char* From, int ToFolder, const char* To, int Flags) {
  if (InProc(From)) {
    errno = ENOENT;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_linkat, FromFolder, From, ToFolder, To, Flags));
}
