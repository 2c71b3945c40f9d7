// The loudness an input's bext chunk (version 2) claims, beside the figures measured: the report
// shows it where the two disagree (a file whose metadata lies).
#pragma once

#include "run/RunState.h"

#include <string>

namespace ampliva {

// The report's line and its JSON member (",\"input_bext\":{...}") where the input's bext claims a
// loudness that differs from the measured input's by more than 0.1 in any of its five figures;
// nothing otherwise, and nothing for runs that read RIFF WAVE alone.
std::string InputBextLine(const TRunState& S);
std::string InputBextJson(const TRunState& S);

} // namespace ampliva
