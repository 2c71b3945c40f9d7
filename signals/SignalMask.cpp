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

bool IsFault(int Signal) noexcept {
  return Signal == SIGSEGV || Signal == SIGBUS || Signal == SIGFPE || Signal == SIGILL;
}

sigset_t HeldSet() {
  sigset_t Set = EndingSet();
  for (int Signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
    sigdelset(&Set, Signal);
  return Set;
}

} // namespace detail

namespace {

// How deep the calling thread is in held sections; 0 inside a Release within them.
thread_local int HoldDepth = 0;

// The calling thread leaves the held sections of the process: a signal that another thread took
// meanwhile ends the process now.
void LeaveHeld() {
  if (detail::HeldSections.fetch_sub(1) == 1)
    if (const int Pending = detail::PendingSignal.exchange(0))
      detail::EndBySignal(Pending);
}

} // namespace

TEndingSignalMask::TEndingSignalMask(TMode Mode) : Mode_(Mode) {
  const sigset_t Set = detail::HeldSet();
  // Held: the section counts for the whole process, so that a signal that another thread takes
  // waits for its end. A Release inside a held section suspends that count while it lives.
  if (Mode == Hold) {
    if (HoldDepth++ == 0)
      detail::HeldSections.fetch_add(1);
  } else if (HoldDepth > 0) {
    Suspended_ = HoldDepth;
    HoldDepth = 0;
    LeaveHeld();
  }
  Changed_ = pthread_sigmask(Mode == Hold ? SIG_BLOCK : SIG_UNBLOCK, &Set, &Previous_) == 0;
}

TEndingSignalMask::~TEndingSignalMask() {
  if (Mode_ == Release && Suspended_ > 0) {
    // Held again: counted before the mask holds the signals back in this thread.
    detail::HeldSections.fetch_add(1);
    HoldDepth = Suspended_;
  }
  if (Changed_)
    pthread_sigmask(SIG_SETMASK, &Previous_, nullptr);
  if (Mode_ == Hold && --HoldDepth == 0)
    LeaveHeld();
}

} // namespace ampliva
