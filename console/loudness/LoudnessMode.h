// Loudness mode (the curve's factors that reach a target loudness under a true-peak ceiling, and
// the write measured as written) and the passes that measure loudness for the report.
#pragma once

#include "run/RunState.h"

#include "Loudness.h"

#include <functional>
#include <memory>
#include <vector>

namespace ampliva {

// Loudness mode's analysis: u and p read, the rate checked, the input measured in the analysis
// pass (a silent or too short input refused), before any output exists.
void AnalyseLoudness(TRunState& S);

// How an album's files are held between their passes: opened again for a pass and released after
// it, so that an album of a thousand files holds one at a time.
struct TFileHold {
  std::function<void(TRunState&)> Open;
  std::function<void(TRunState&)> Release; // must not throw: it runs as the hold ends
};

// The search over one analysed file, or several as one programme (their 400 ms blocks gated
// together, the largest peak kept under the ceiling), whose one answer goes to every file: the
// curve's factors found on read-only passes that measure whole candidate outputs in the output's
// sample type (set before). Raises the mode's failures (a target out of reach, one that no
// candidate lands on) before any output exists. Album (its files' hold): no answer is taken in the
// trust that a miss could be written again; an album's writes are checked as they are
// (CheckAlbumFile, CheckAlbumLoudness).
void SearchLoudness(const std::vector<TRunState*>& Files, const TFileHold* Album = nullptr);

// The boost pass of loudness mode: the output measured as written. One that misses the target or
// the ceiling (which the search rules out) fails the run, or, as a regular file, is written once
// more with the gain its own figures give.
void BoostToLoudness(TRunState& S);

// The boost pass with the output measured as written, as loudness mode measures it, and nothing
// checked: an album judges its files together.
void WriteMeasured(TRunState& S);
// An album's written file (after WriteMeasured, before its name): its true peak at least the kept
// margin under the ceiling, as a single run's, else ERangeError with its figure.
void CheckAlbumFile(const TRunState& S);
// An album's written files as one programme: within the tolerance of the target, as a single
// run's output, else EWaveError "Album loudness ... was not met" with its figure.
void CheckAlbumLoudness(const std::vector<const TRunState*>& Files);

// Whether the output carries its measured loudness in a bext chunk: every RIFF WAVE output of
// loudness mode (its output meter then measures the range and maxima too).
bool WritesBext(const TRunState& S);

// The meter that measures the output as a job measures it: loudness mode's (the report's figures
// with /r, and the ceiling's peak), or the report's.
std::unique_ptr<TLoudnessMeter> OutputMeter(const TRunState& S);

// Any mode with a report: the boost pass with the input and the output measured.
void BoostMeasured(TRunState& S);

// The report without a job: one pass over the input.
void MeasureInput(TRunState& S);

} // namespace ampliva
