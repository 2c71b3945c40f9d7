// Loudness mode and the loudness report of ampcon.
#pragma once

#include "Loudness.h"
#include "RunState.h"

#include <string>
#include <vector>

namespace ampliva {

// /r gives the text, /r=json the JSON object; any other value of r is the text.
TReportForm ReportFormOf(const TParamList& Params);

// Loudness mode: reads u (and p), measures the input in the analysis pass, then searches the
// curve's factors on read-only passes that measure whole candidate outputs in the output's sample
// type (set before), and leaves BoostFactor and LimitFactor and the input's figures in S. Raises
// the mode's failures (a target out of reach, one that no candidate lands on, a silent or too
// short input, a value out of range) before any output exists.
void ReachLoudness(TRunState& S);
// Its two halves, which an album takes apart: the input measured (u and p read, the rate checked,
// a silent or too short input refused), and the search over one analysed file, or several as one
// programme (their 400 ms blocks gated together, the largest peak kept under the ceiling), whose
// one answer goes to every file.
// Album: the files are open only while each is read (ReleaseFile, ReopenInput), and no answer
// is taken in the trust that a miss could be written again: an album's writes are checked as they
// are (CheckAlbumFile, CheckAlbumLoudness).
void AnalyseLoudness(TRunState& S);
void SearchLoudness(const std::vector<TRunState*>& Files, bool Album = false);

// The boost pass of loudness mode: the output measured as written. One that misses the target or
// the ceiling (which the search rules out) fails the run, or, as a regular file, is written once
// more with the gain its own figures give.
void BoostToLoudness(TRunState& S);

// The boost pass with the output measured as written, as loudness mode measures it, and nothing
// checked: an album judges its files together.
void WriteMeasured(TRunState& S);
// An album's written file (after WriteMeasured, before its name): its true peak at least 0.05 dB
// under the ceiling, as a single run's, else ERangeError with its figure.
void CheckAlbumFile(const TRunState& S);
// An album's written files as one programme: within 0.05 LU of the target, as a single run's
// output, else EWaveError "Album loudness ... was not met" with its figure.
void CheckAlbumLoudness(const std::vector<const TRunState*>& Files);

// The meter that measures the output as a job measures it: loudness mode's (the report's figures
// with /r, and the ceiling's peak), or the report's.
std::unique_ptr<TLoudnessMeter> OutputMeter(const TRunState& S);

// Any mode with a report: the boost pass with the input and the output measured.
void BoostMeasured(TRunState& S);

// The report without a job: one pass over the input.
void MeasureInput(TRunState& S);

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
// The same for a run that a signal ends, {"error":"Ended by signal N."} on a line of its own,
// written at once to standard output: a step of TEndingSignals, async-signal-safe.
void WriteSignalEndJson(int Signal) noexcept;

} // namespace ampliva
