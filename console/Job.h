// The steps of one file's job, which a single run and every file of a folder run take alike.
#pragma once

#include "RunState.h"

namespace ampliva {

// From the input's header to the allocated block buffers (InName, and OutName's check against it
// where WithOutput); sets InPath, OutPath, DataStart, TotalFrames and BlockFrames.
void OpenInput(TRunState& S, bool WithOutput);
// The output's format from the input's and /t, and its sizes.
void SetOutputFormat(TRunState& S);
// Creates the output at OutName, asking before it replaces a file unless the run is quiet.
void CreateOutput(TRunState& S);
// The whole job: the input opened, the factors chosen by the run's mode, the output written,
// measured where loudness counts, and named.
void RunJob(TRunState& S);

} // namespace ampliva
