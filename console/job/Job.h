// One file's job, which a single run, every file of a folder run and every file of an album take
// alike: the input opened and analysed, the factors chosen by the run's mode, the output created,
// written, measured where loudness counts, put in its container and named.
#pragma once

#include "run/RunState.h"

#include <optional>

namespace ampliva {

// From the input's header to the allocated block buffers (InName, and OutName's check against it
// where WithOutput); sets InPath, OutPath, DataStart, TotalFrames and BlockFrames.
void OpenInput(TRunState& S, bool WithOutput);
// The output's format from the input's and /t, and its sizes.
void SetOutputFormat(TRunState& S);
// Creates the output at OutName, asking before it replaces a file unless the file is one of a
// set (whose one question was asked for all).
void CreateOutput(TRunState& S);

// The job's first half: the input opened and analysed as the mode needs (manual mode: its factors
// read; automatic mode: its targets read and the analysis pass; loudness mode: the input
// measured), and the output's format set where the mode sets it before its factors.
void AnalyseFile(TRunState& S);
// The factors: automatic mode's calibration on the file's own average block level or on the
// album's (AlbumAverage), then the output's format; loudness mode's search over the file (an
// album's search over all of its files has set them already).
void ChooseFactors(TRunState& S, std::optional<float> AlbumAverage = std::nullopt);
// The job's second half: the output written with the chosen factors, measured where loudness
// counts (an album's file checked under the ceiling), put in its container and named; in a dry
// run, measured and told, nothing created. The input is open.
void WriteFile(TRunState& S);
// The whole job: AnalyseFile, ChooseFactors, WriteFile.
void RunJob(TRunState& S);

// The report without a job: the input measured, nothing written.
void RunReport(TRunState& S);

} // namespace ampliva
