// The undo slots: outputs that are not whole yet, undone by the signal that ends the process as a
// failed run undoes them. A header that declares samples that never came would pass for a
// finished recording, and the file it was to replace must survive.
#include "EndingSignals.h"
#include "SignalsInternal.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ampliva {

namespace {

// A slot's life: Free, Filling while its owner writes the record, Armed, and Undoing once a
// handler has taken it (it is then never freed: the process is ending).
enum TState : unsigned char { Free, Filling, Armed, Undoing };
using TAtomicState = std::atomic<unsigned char>;
static_assert(TAtomicState::is_always_lock_free, "the handler may touch only lock-free atomics");

// A signal handler reaches only static storage: the one place outside the run state that holds
// state of a run.
TUnfinishedOutput Records[TArmedUndo::MaxArmed];
TAtomicState States[TArmedUndo::MaxArmed];

} // namespace

namespace detail {

void UndoArmedOutputs() noexcept {
  for (int I = 0; I < TArmedUndo::MaxArmed; ++I) {
    unsigned char Expected = Armed;
    if (States[I].compare_exchange_strong(Expected, Undoing, std::memory_order_acquire))
      Records[I].Undo();
  }
}

} // namespace detail

TArmedUndo::TArmedUndo(const TUnfinishedOutput& Output) {
  if (Output.Kind == TUnfinishedOutput::Nothing)
    return; // nothing a signal could leave behind
  for (int I = 0; I < MaxArmed && Slot_ < 0; ++I) {
    unsigned char Expected = Free;
    if (States[I].compare_exchange_strong(Expected, Filling, std::memory_order_acquire))
      Slot_ = I;
  }
  if (Slot_ < 0)
    return;
  Records[Slot_] = Output;
  // The record is whole before the state that lets a handler read it.
  States[Slot_].store(Armed, std::memory_order_release);
}

TArmedUndo::~TArmedUndo() {
  if (Slot_ < 0)
    return;
  // A slot that a handler has taken stays its own: the process ends with that handler.
  unsigned char Expected = Armed;
  States[Slot_].compare_exchange_strong(Expected, Free, std::memory_order_acq_rel);
}

void TUnfinishedOutput::Undo() const noexcept {
  if (Kind == Nothing)
    return;
  struct stat Named;
  if (Folder >= 0 && ::fstatat(Folder, Name, &Named, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(Named.st_mode) && Named.st_dev == Device && Named.st_ino == Inode &&
      ::unlinkat(Folder, Name, 0) == 0)
    return;
  // In place, a file that its folder keeps (or one reached by descriptor) is emptied instead.
  if (Kind == InPlace)
    (void)::ftruncate(Fd, 0);
}

} // namespace ampliva
