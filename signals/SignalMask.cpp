// The ending signals held back, or let through, in the calling thread.
#include "EndingSignals.h"
#include "SignalsInternal.h"

#include <pthread.h>

namespace ampliva {

namespace detail {

sigset_t EndingSet() {
  static constexpr int Fixed[] = {
      SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
      SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,
#ifdef SIGSTKFLT
      SIGSTKFLT,
#endif
#ifdef SIGPWR
      SIGPWR,
#endif
  };
  sigset_t Set;
  sigemptyset(&Set);
  for (int Signal : Fixed)
    sigaddset(&Set, Signal);
  for (int Signal = SIGRTMIN; Signal <= SIGRTMAX; ++Signal)
    sigaddset(&Set, Signal);
  return Set;
}

} // namespace detail

TEndingSignalMask::TEndingSignalMask(TMode Mode) {
  const sigset_t Set = detail::EndingSet();
  Changed_ = pthread_sigmask(Mode == Hold ? SIG_BLOCK : SIG_UNBLOCK, &Set, &Previous_) == 0;
}

TEndingSignalMask::~TEndingSignalMask() {
  if (Changed_)
    pthread_sigmask(SIG_SETMASK, &Previous_, nullptr);
}

} // namespace ampliva
