// The block pipeline and the gain setup of ampcon.
#pragma once

#include "RunState.h"

namespace ampliva {

// Reads every frame of the input once and measures its levels; leaves Stats.AvgLevel.
void AnalysisPass(TRunState& S);
// Rewinds the input to DataStart, applies the limiter curve and writes every block.
void BoostPass(TRunState& S);

// Manual mode: b and l from the command line.
void ReadManualFactors(TRunState& S);
// Automatic mode: a and m, the analysis pass, then the calibration of both factors.
void CalibrateFactors(TRunState& S);

// Rounds an extended-precision result to the single it is stored as: an overflow raises
// "Floating point overflow", an invalid result "Invalid floating point operation"; an underflow
// silently gives zero or a denormal.
float StoreSingle(long double Value);

} // namespace ampliva
