// The output of a failed or killed run is undone: a header that declares samples that never came
// would pass for a finished recording, and the file it was to replace must survive.
#include "RunState.h"

#include <atomic>
#include <csignal>
#include <pthread.h>

namespace ampliva {

namespace {

// The output a signal undoes, from its creation until it has its name. A signal handler reaches
// only static storage.
TUnfinishedOutput Armed;
volatile sig_atomic_t IsArmed = 0;

} // namespace

void DiscardFailedOutput(TRunState& S) {
  // The signals are held while the output is undone, and the handler's undo is disarmed only
  // after it: disarmed first, a signal in between ended the run with the hidden temporary left
  // beside the name; let through, one would find the handler's copy pointing at descriptors
  // already closed. A signal held meanwhile arrives afterwards and still ends the process.
  sigset_t All, Before;
  ::sigfillset(&All);
  ::pthread_sigmask(SIG_BLOCK, &All, &Before);
  S.OutWave.DiscardOutput();
  DisarmOutputUndo();
  ::pthread_sigmask(SIG_SETMASK, &Before, nullptr);
}

void ArmOutputUndo(const TRunState& S) noexcept {
  IsArmed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Armed = S.OutWave.Unfinished();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  IsArmed = Armed.Kind != TUnfinishedOutput::Nothing;
}

void DisarmOutputUndo() noexcept {
  IsArmed = 0;
}

void UndoArmedOutput() noexcept {
  if (IsArmed)
    Armed.Undo();
}

} // namespace ampliva
