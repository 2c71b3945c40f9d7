// The lines of loudness mode and of the report: text, or one JSON object.
#pragma once

#include "run/RunState.h"

#include "Loudness.h"

#include <string>

namespace ampliva {

// The lines after a job's closing lines: loudness mode's factors and figures, then the report.
void PrintLoudnessLines(TRunState& S);

// The report's pieces, for the summary of a folder run: a figure in decibels with two decimals
// ("-inf" where there is none), a factor as the single it is, a signal's figures as a JSON object,
// a text as a JSON string.
std::string DbText(double Value);
std::string FactorText(float Value);
std::string LoudnessJson(const TLoudness& L);
std::string JsonText(const std::string& Text);

// The report's words on an input whose file ends before its data chunk's declared end
// (S.Truncated): the text line, and the JSON members that follow "input" (none for a whole
// input): "truncated":true, "frames_declared" and "frames_read".
std::string TruncatedLine(const TRunState& S);
std::string TruncatedJson(const TRunState& S);

// The report's JSON object for a failed run (/r=json): the error's message, and the input's
// figures where the input was measured whole.
std::string ErrorJson(const TRunState& S, const std::string& Message);

} // namespace ampliva
