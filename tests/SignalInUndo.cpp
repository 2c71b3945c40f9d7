// Test seam: a signal that comes while a failed run undoes its output. Preloaded into ampcon
// (LD_PRELOAD), it sends the process SIGTERM just before the first removal of a hidden temporary
// (".NAME.ampcon-XXXXXXXX"), then removes it as asked; every other removal passes through.
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int unlinkat(int Folder, const char* Path, int Flags) {
  static bool Sent = false;
  if (!Sent && std::strstr(Path, ".ampcon-") != nullptr) {
    Sent = true;
    ::kill(::getpid(), SIGTERM);
  }
  return static_cast<int>(::syscall(SYS_unlinkat, Folder, Path, Flags));
}
