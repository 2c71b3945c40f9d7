// The block pipeline: the analysis pass and the boost pass, batches of blocks read, treated and
// written, with the level statistics and the progress line of every block.
#pragma once

#include "run/RunState.h"

namespace ampliva {

// Reads every frame of the input once and measures its levels; leaves Stats.AvgLevel.
void AnalysisPass(TRunState& S);
// Rewinds the input to DataStart, applies the limiter curve and writes every block.
void BoostPass(TRunState& S);

} // namespace ampliva
