// The report's JSON line of a run that a signal ends (/r=json).
#pragma once

namespace ampliva {

// {"error":"Ended by signal N."} on a line of its own, written at once to standard output: a step
// of TEndingSignals, async-signal-safe.
void WriteSignalEndJson(int Signal) noexcept;

} // namespace ampliva
