// A run's own lines: standard output, or nothing for a file of a folder run, whose set has one
// progress line and one summary instead.
#pragma once

#include "run/RunState.h"

#include <string_view>

namespace ampliva {

// Text to standard output, unless the run is a file of a set (SetFile).
void Say(const TRunState& S, std::string_view Text);
// Flushes standard output, unless the run is a file of a set.
void SayFlush(const TRunState& S);

} // namespace ampliva
