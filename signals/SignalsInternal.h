// What the parts of the EndingSignals unit share. Internal to the unit.
#pragma once

#include <atomic>
#include <csignal>

namespace ampliva::detail {

// The catchable signals whose default action ends the process (with or without a core dump), the
// real-time ones included; none that stops it.
sigset_t EndingSet();

// The ending signals that a held section holds back: all but the faults of the thread's own
// instruction (SIGSEGV, SIGBUS, SIGFPE, SIGILL), which cannot wait. The kernel would end the
// process by a blocked fault without the handler, leaving its outputs; and a handler that returned
// from one would only run the faulting instruction again.
sigset_t HeldSet();
// Whether Signal is such a fault.
bool IsFault(int Signal) noexcept;

// Undoes every armed slot that no other thread's handler has taken yet (UndoSlots.cpp).
// Async-signal-safe.
void UndoArmedOutputs() noexcept;

// Undoes the armed slots, runs the live guards' steps and ends the process by Signal (with
// _exit(128 + Signal) where the kernel drops it). Async-signal-safe; never returns.
[[noreturn]] void EndBySignal(int Signal) noexcept;

// The threads inside a held section (TEndingSignalMask Hold) across the process, and the ending
// signal that arrived in another thread meanwhile and waits for the last section's end.
inline std::atomic<int> HeldSections{0};
inline std::atomic<int> PendingSignal{0};

} // namespace ampliva::detail
