// An album's file between its passes: an album of a thousand files holds each open only while it
// reads it, and keeps of each only what was measured.
#pragma once

#include "run/RunState.h"

namespace ampliva {

// The file after a pass: its input closed, its block buffers and its output's descriptors freed;
// what was measured of it stays.
void ReleaseFile(TRunState& S) noexcept;
// The file opened again for a pass (OpenInput): the input must still be the one measured (its
// format, where its samples start and its frames), else EInOutError.
void ReopenInput(TRunState& S);

} // namespace ampliva
