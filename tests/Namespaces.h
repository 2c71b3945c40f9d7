// Runs of ampcon in namespaces of their own, for the cases a container makes: ampcon as the init
// of a PID namespace, and a process that sees no /proc. Each is a BeforeExec step of the runners
// (AmpconRunner.h, StalledRun.h), run in the forked child just before ampcon starts. Both need
// root (CAP_SYS_ADMIN); where the namespace cannot be made, the child exits with NoNamespace.
#pragma once

#include <cerrno>
#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ampcontest {

inline constexpr int NoNamespace = 124;

namespace detail {
inline volatile pid_t InitPid = -1;
inline void PassOn(int Signal) {
  ::kill(InitPid, Signal);
}
} // namespace detail

// Makes the ampcon that follows PID 1 of a new PID namespace, as unshare --pid --fork does. The
// child the test started stays as its parent: it passes SIGTERM and SIGINT on to ampcon, and ends
// as ampcon ended (by the same signal, or with the same exit code), so the test signals and waits
// for its own child only.
inline void InNewPidNamespace() {
  if (::unshare(CLONE_NEWPID) != 0)
    ::_exit(NoNamespace);
  const pid_t Init = ::fork();
  if (Init == 0)
    return; // PID 1 of the new namespace: goes on to ampcon
  if (Init < 0)
    ::_exit(NoNamespace);
  detail::InitPid = Init;
  std::signal(SIGTERM, detail::PassOn);
  std::signal(SIGINT, detail::PassOn);
  int Status = 0;
  while (::waitpid(Init, &Status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(Status)) {
    std::signal(WTERMSIG(Status), SIG_DFL);
    ::raise(WTERMSIG(Status));
  }
  ::_exit(WIFEXITED(Status) ? WEXITSTATUS(Status) : 125);
}

// Takes /proc away from the ampcon that follows, in a mount namespace of its own.
inline void WithoutProcMounted() {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::umount2("/proc", MNT_DETACH) != 0)
    ::_exit(NoNamespace);
}

} // namespace ampcontest
