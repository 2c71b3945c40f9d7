// Folder runs: every .wav file directly in one folder (/f), each to the file of the same name in
// another folder (/o), in the mode the options give, one file a core at a time; with /g one curve
// for the whole set, an album.
#pragma once

#include "RunState.h"
#include "WaveUI.h"

namespace ampliva {

// Whether the options ask for a folder run: /f and /o and a mode, without /i.
bool FolderJob(const TRunState& S);

// Runs the folder job of S's options (S holds the option list and the mode), each file whole or
// nothing as a single run: a file that fails is listed with its error line, and the others go on.
// Prints one progress line for the set, then a summary table; with /r=json leaves the set's JSON
// object in S.ReportJson. Returns 0 when every file finished, 1 otherwise. Raises what keeps the
// set from starting (the folders), for the run's one handler.
int RunFolder(TRunState& S, TErrorPause Pause);

} // namespace ampliva
