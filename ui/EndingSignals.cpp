// The signals that end the process, caught so that what the run leaves behind is put right
// first: the terminal mode of the question, the output of an unfinished run.
#include "WaveUI.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace ampliva {

namespace {

// The catchable signals whose default action ends the process (with or without a core dump);
// the real-time signals are added at run time. A signal that stops the process is not among them.
constexpr int FixedEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

sigset_t EndingSet() {
  sigset_t Set;
  sigemptyset(&Set);
  for (int Signal : FixedEndingSignals)
    sigaddset(&Set, Signal);
  for (int Signal = SIGRTMIN; Signal <= SIGRTMAX; ++Signal)
    sigaddset(&Set, Signal);
  return Set;
}

// The steps of the live guards, oldest first. A signal handler reaches nothing but static
// storage, so this is the one place outside the run state that holds state of a run.
constexpr int MaxSteps = 4;
std::array<TEndingSignals::TStep, MaxSteps> Steps{};
volatile sig_atomic_t StepCount = 0;

extern "C" void CleanUpAndEnd(int Signal) {
  for (int I = StepCount - 1; I >= 0; --I)
    Steps[static_cast<std::size_t>(I)]();
  // SA_RESETHAND has put the default action back: the signal, sent again and let through, ends
  // the process, and the parent sees the status it would have seen without the handler. The
  // kernel drops it where the process is a namespace's init (PID 1 in a container): the process
  // then ends with the shell's code for the signal, and never goes on with the run.
  sigset_t Own;
  sigemptyset(&Own);
  sigaddset(&Own, Signal);
  raise(Signal);
  pthread_sigmask(SIG_UNBLOCK, &Own, nullptr);
  _exit(128 + Signal);
}

} // namespace

TEndingSignals::TEndingSignals(TStep Step) {
  if (Step != nullptr && StepCount < MaxSteps) {
    Steps[static_cast<std::size_t>(StepCount)] = Step;
    // The step is in place before the count that lets a handler see it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    StepCount = StepCount + 1;
    Pushed_ = true;
  }
  struct sigaction Action {};
  Action.sa_handler = CleanUpAndEnd;
  Action.sa_mask = EndingSet(); // one clean-up at a time
  Action.sa_flags = SA_RESETHAND | SA_RESTART;
  const sigset_t Set = EndingSet();
  for (int Signal = 1; Signal < NSIG; ++Signal) {
    // Only a signal at its default action: one the process ignores (nohup) stays ignored, and a
    // handler of a harness that runs the job in process stays in place.
    struct sigaction Old {};
    if (sigismember(&Set, Signal) != 1 || sigaction(Signal, nullptr, &Old) != 0 ||
        Old.sa_handler != SIG_DFL || (Old.sa_flags & SA_SIGINFO))
      continue;
    Caught_.set(static_cast<std::size_t>(Signal), sigaction(Signal, &Action, nullptr) == 0);
  }
}

TEndingSignals::~TEndingSignals() {
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  for (int Signal = 1; Signal < NSIG; ++Signal)
    if (Caught_.test(static_cast<std::size_t>(Signal)))
      sigaction(Signal, &Default, nullptr);
  if (Pushed_)
    StepCount = StepCount - 1;
}

TEndingSignalMask::TEndingSignalMask(TMode Mode) {
  const sigset_t Set = EndingSet();
  Changed_ = sigprocmask(Mode == Hold ? SIG_BLOCK : SIG_UNBLOCK, &Set, &Previous_) == 0;
}

TEndingSignalMask::~TEndingSignalMask() {
  if (Changed_)
    sigprocmask(SIG_SETMASK, &Previous_, nullptr);
}

} // namespace ampliva
