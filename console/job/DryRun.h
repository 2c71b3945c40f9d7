// The dry run (/n): the analysis and the search run as for the real job, and the output that the
// chosen curve would write is measured from the input, rounded to the output's sample type as the
// boost pass writes it; no file is created.
#pragma once

#include "run/RunState.h"

#include <string>

namespace ampliva {

// The output that BoostFactor and LimitFactor would write, measured into S.OutMeter (the input
// measured too where the mode has not measured it yet). The input is open and the output's
// format set.
void MeasureDryOutput(TRunState& S);

// The closing line of a dry run: where, in which sample type and how many frames would have been
// written, and that nothing was.
std::string DryRunLine(const TRunState& S);

} // namespace ampliva
