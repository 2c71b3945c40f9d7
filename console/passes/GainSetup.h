// The factors of manual and automatic mode.
#pragma once

#include "run/RunState.h"

namespace ampliva {

// Manual mode: b and l from the command line.
void ReadManualFactors(TRunState& S);
// Automatic mode's targets a and m.
void ReadAutomaticTargets(TRunState& S);
// Automatic mode's factors: those that put an average block level (dB, as the analysis pass
// measures it: the file's own, or an album's over all of its files) on the targets.
void CalibrateFrom(TRunState& S, float AvgLevel);

} // namespace ampliva
