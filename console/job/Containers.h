// The containers besides RIFF WAVE in the runs that read and write them (TCommand::Containers):
// the output's container from its name, and its writing before it takes that name.
#pragma once

#include "run/RunState.h"

namespace ampliva {

// The output's container from its name (after its format is set from the input's and /t): FLAC
// holds integers of 8 to 24 bits, so a float or 32-bit output becomes 24-bit unless /t asks for
// float or 32 bits, which fails here, before anything is written. An other container is written
// only to a file, never as a stream.
void ChooseOutputContainer(TRunState& S);
// After the output is created: where it has another container, its samples go to an unnamed file
// (UnnamedSamples) and the created file is held aside until they are whole.
void DivertOutput(TRunState& S);
// The finished samples written in the output's container into the created file, which the engine
// then names, with the input's text tags; a RIFF WAVE output keeps the input's bext, iXML and LIST
// chunks after its data chunk, and in loudness mode its bext becomes version 2 with the output's
// figures.
void WriteOutputContainer(TRunState& S);

} // namespace ampliva
