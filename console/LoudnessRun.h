// Loudness mode and the loudness report of ampcon.
#pragma once

#include "Loudness.h"
#include "RunState.h"

#include <string>

namespace ampliva {

// /r gives the text, /r=json the JSON object; any other value of r is the text.
TReportForm ReportFormOf(const TParamList& Params);

// Loudness mode: reads u (and p), measures the input in the analysis pass, searches the curve's
// factors in as many passes over the input as it needs, and leaves BoostFactor and LimitFactor
// and the input's figures in S. Raises the mode's failures (a target out of reach, a silent or
// too short input, a value out of range) before any output exists.
void ReachLoudness(TRunState& S);

// The boost pass of loudness mode: the output measured as written, and written again with
// corrected factors where the measurement misses the target or the ceiling.
void BoostToLoudness(TRunState& S);

// Any mode with a report: the boost pass with the input and the output measured.
void BoostMeasured(TRunState& S);

// The report without a job: one pass over the input.
void MeasureInput(TRunState& S);

// The lines after a job's closing lines: loudness mode's factors and figures, then the report.
void PrintLoudnessLines(TRunState& S);

} // namespace ampliva
