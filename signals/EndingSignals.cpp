// The one handler of the signals that end the process: what the run leaves behind is put right
// first (the outputs in the undo slots, the steps of the guards, such as the question's terminal
// mode), then the process ends by the signal.
#include "EndingSignals.h"
#include "SignalsInternal.h"

#include <atomic>
#include <bitset>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace ampliva {

namespace {

// The steps of the live guards, each in a slot its guard fills and empties.
constexpr int MaxSteps = 8;
std::atomic<TEndingSignals::TStep> Steps[MaxSteps];
static_assert(std::atomic<TEndingSignals::TStep>::is_always_lock_free);

// The handler's installation: in place while any guard lives, over the signals that were at their
// default action when it was put in place. Never touched by the handler.
std::mutex Installation;
int LiveGuards = 0;
std::bitset<NSIG> Caught;

// The handler's action, kept for putting it back where a signal waits for a held section.
struct sigaction Action {};

} // namespace

namespace detail {

void EndBySignal(int Signal) noexcept {
  detail::UndoArmedOutputs();
  for (int I = MaxSteps - 1; I >= 0; --I)
    if (const TEndingSignals::TStep Step = Steps[I].load(std::memory_order_acquire))
      Step(Signal);
  // The default action back (SA_RESETHAND has put it back already where the signal came through
  // the handler): the signal, sent again and let through, ends the process, and the parent sees
  // the status it would have seen without the handler. The
  // kernel drops it where the process is a namespace's init (PID 1 in a container): the process
  // then ends with the shell's code for the signal, and never goes on with the run.
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  sigaction(Signal, &Default, nullptr);
  sigset_t Own;
  sigemptyset(&Own);
  sigaddset(&Own, Signal);
  raise(Signal);
  pthread_sigmask(SIG_UNBLOCK, &Own, nullptr);
  _exit(128 + Signal);
}

} // namespace detail

namespace {

extern "C" void CleanUpAndEnd(int Signal) {
  // Another thread is inside a section that a signal must not cut in two (an output made but its
  // undo not armed yet, or named but not disarmed): the signal waits for that section's end,
  // where its thread ends the process (TEndingSignalMask). The handler stays in place meanwhile.
  // A fault never waits: this thread cannot go on past its faulting instruction.
  if (!detail::IsFault(Signal) && detail::HeldSections.load() > 0) {
    int None = 0;
    detail::PendingSignal.compare_exchange_strong(None, Signal);
    sigaction(Signal, &Action, nullptr);
    // The section may have ended between the two looks: then nobody else takes the signal.
    if (detail::HeldSections.load() > 0)
      return;
    const int Pending = detail::PendingSignal.exchange(0);
    if (Pending == 0)
      return; // the section's thread has taken it
    detail::EndBySignal(Pending);
  }
  detail::EndBySignal(Signal);
}

void Install() {
  Action.sa_handler = CleanUpAndEnd;
  Action.sa_mask = detail::EndingSet(); // one clean-up at a time in a thread
  Action.sa_flags = SA_RESETHAND | SA_RESTART;
  const sigset_t Set = detail::EndingSet();
  for (int Signal = 1; Signal < NSIG; ++Signal) {
    // Only a signal at its default action: one the process ignores (nohup) stays ignored, and a
    // handler of a harness that runs the job in process stays in place.
    struct sigaction Old {};
    if (sigismember(&Set, Signal) != 1 || sigaction(Signal, nullptr, &Old) != 0 ||
        Old.sa_handler != SIG_DFL || (Old.sa_flags & SA_SIGINFO))
      continue;
    Caught.set(static_cast<std::size_t>(Signal), sigaction(Signal, &Action, nullptr) == 0);
  }
}

void Uninstall() {
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  for (int Signal = 1; Signal < NSIG; ++Signal)
    if (Caught.test(static_cast<std::size_t>(Signal)))
      sigaction(Signal, &Default, nullptr);
  Caught.reset();
}

} // namespace

TEndingSignals::TEndingSignals(TStep Step) {
  if (Step != nullptr)
    for (int I = 0; I < MaxSteps && StepSlot_ < 0; ++I) {
      TStep Empty = nullptr;
      if (Steps[I].compare_exchange_strong(Empty, Step, std::memory_order_release))
        StepSlot_ = I;
    }
  const std::lock_guard<std::mutex> Lock(Installation);
  if (LiveGuards++ == 0)
    Install();
}

TEndingSignals::~TEndingSignals() {
  {
    const std::lock_guard<std::mutex> Lock(Installation);
    if (--LiveGuards == 0)
      Uninstall();
  }
  if (StepSlot_ >= 0)
    Steps[StepSlot_].store(nullptr, std::memory_order_release);
}

} // namespace ampliva
