// What the parts of the EndingSignals unit share. Internal to the unit.
#pragma once

#include <csignal>

namespace ampliva::detail {

// The catchable signals whose default action ends the process (with or without a core dump), the
// real-time ones included; none that stops it.
sigset_t EndingSet();

// Undoes every armed slot that no other thread's handler has taken yet (UndoSlots.cpp).
// Async-signal-safe.
void UndoArmedOutputs() noexcept;

} // namespace ampliva::detail
