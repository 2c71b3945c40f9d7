// The block pipeline and the gain setup of ampcon.
#pragma once

#include "CheckedMath.h"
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
// Its pieces, for an album calibrated on the whole set: the targets a and m, and the factors
// that put an average block level (dB, as the analysis pass measures it) on them.
void ReadAutomaticTargets(TRunState& S);
void CalibrateFrom(TRunState& S, float AvgLevel);

} // namespace ampliva
