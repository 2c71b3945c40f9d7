// Same-file protection for SaveHeader.
//
// The input named as the output through another spelling (a symlink, a hard link) must never be
// damaged: the create fails instead, as for a file locked against writing. The new output
// descriptor is compared (st_dev, st_ino) with every other descriptor that this process has
// open for reading (access mode O_RDONLY or O_RDWR), enumerated from /proc/self/fd, else
// /dev/fd, else by probing the descriptor numbers. Stateless: no registry of open inputs.
// Only files with stored content (regular files and block devices) are protected: a stream such
// as /dev/null, a terminal or a pipe may be read and written at once without harm.
#include "format/WaveInternal.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ampliva::detail {

namespace {

bool SameFileForReading(int Fd, int Skip1, int Skip2, const struct stat& Target, bool OwnOnly) {
  if (Fd == Skip1 || Fd == Skip2)
    return false;
  // Every file this process opens is close-on-exec; an inherited descriptor is not.
  if (OwnOnly && !(::fcntl(Fd, F_GETFD) & FD_CLOEXEC))
    return false;
  int Flags = ::fcntl(Fd, F_GETFL);
  if (Flags < 0 || (Flags & O_PATH))
    return false;
  int Access = Flags & O_ACCMODE;
  if (Access != O_RDONLY && Access != O_RDWR)
    return false;
  struct stat St;
  if (::fstat(Fd, &St) != 0)
    return false;
  return St.st_dev == Target.st_dev && St.st_ino == Target.st_ino;
}

} // namespace

bool HeldOpenForReading(int Fd) {
  struct stat Target;
  return ::fstat(Fd, &Target) == 0 && HeldOpenForReading(Target, Fd);
}

bool HeldOpenForReading(const struct stat& Target, int Fd, bool OwnOnly) {
  if (!S_ISREG(Target.st_mode) && !S_ISBLK(Target.st_mode))
    return false;

  for (const char* DirName : {"/proc/self/fd", "/dev/fd"}) {
    DIR* Dir = ::opendir(DirName);
    if (!Dir)
      continue;
    int DirFd = ::dirfd(Dir);
    bool Found = false;
    while (const dirent* Entry = ::readdir(Dir)) {
      char* End = nullptr;
      long Number = std::strtol(Entry->d_name, &End, 10);
      if (End == Entry->d_name || *End != '\0' || Number < 0 || Number > INT32_MAX)
        continue;
      if (SameFileForReading(static_cast<int>(Number), Fd, DirFd, Target, OwnOnly)) {
        Found = true;
        break;
      }
    }
    ::closedir(Dir);
    return Found;
  }

  // Neither directory: probe every descriptor number below the limit (capped).
  struct rlimit Limit;
  long Top = 1024;
  if (::getrlimit(RLIMIT_NOFILE, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY)
    Top = static_cast<long>(Limit.rlim_cur);
  Top = std::min(Top, 65536L);
  for (long Number = 0; Number < Top; ++Number)
    if (SameFileForReading(static_cast<int>(Number), Fd, -1, Target, OwnOnly))
      return true;
  return false;
}

} // namespace ampliva::detail
