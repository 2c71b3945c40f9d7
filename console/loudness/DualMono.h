// Dual mono (/d): a mono file measured as it plays on both loudspeakers of a stereo pair.
#pragma once

#include "run/RunState.h"

#include <string>
#include <vector>

namespace ampliva {

// Whether the run's input is mono and /d asks for it to be measured as dual mono.
bool DualMono(const TRunState& S);
// The loudness weights of the input's channels: the meter's by the channels (or by an extensible
// file's speakers), and a dual mono channel's mean square counted twice (3.01 LU louder).
std::vector<double> InputWeights(const TRunState& S);
// What the report adds where the input is measured as dual mono: its line, and its JSON member
// (",\"dual_mono\":true"); nothing otherwise.
std::string DualMonoLine(const TRunState& S);
std::string DualMonoJson(const TRunState& S);

} // namespace ampliva
