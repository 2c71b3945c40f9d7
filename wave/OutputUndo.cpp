// An unfinished output undone by the signal that ends the run, as a failed run undoes it: a header
// that declares samples that never came would pass for a finished recording, and the file it was
// to replace must survive.
#include "OutputUndo.h"

#include "WaveUI.h"

#include <atomic>
#include <csignal>

namespace ampliva::detail {

namespace {

// The outputs a signal undoes, each from its creation until it has its name. A signal handler
// reaches only static storage; a run has one output, a test harness a few at most.
constexpr int Slots = 4;
TUnfinishedOutput Armed[Slots];
volatile sig_atomic_t IsArmed[Slots] = {};

void UndoArmed() noexcept {
  for (int I = 0; I < Slots; ++I)
    if (IsArmed[I])
      Armed[I].Undo();
}

} // namespace

TArmedUndo::TArmedUndo(const TUnfinishedOutput& Output) {
  if (Output.Kind == TUnfinishedOutput::Nothing)
    return; // nothing a signal could leave behind
  const TEndingSignalMask Held(TEndingSignalMask::Hold);
  for (int I = 0; I < Slots && Slot_ < 0; ++I)
    if (!IsArmed[I])
      Slot_ = I;
  if (Slot_ < 0)
    return;
  Armed[Slot_] = Output;
  // The record is whole before the flag that lets the handler read it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  IsArmed[Slot_] = 1;
  Handler_ = std::make_unique<TEndingSignals>(UndoArmed);
}

TArmedUndo::~TArmedUndo() {
  if (Slot_ < 0)
    return;
  const TEndingSignalMask Held(TEndingSignalMask::Hold);
  IsArmed[Slot_] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Handler_.reset();
}

} // namespace ampliva::detail
