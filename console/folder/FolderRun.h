// Folder runs: every audio file directly in one folder (/f), each to the file of the same name in
// another folder (/o), in the mode the command gives, one file a core at a time; with /g one curve
// for the whole set, an album.
#pragma once

#include "run/RunState.h"

#include "WaveUI.h"

namespace ampliva {

// Runs the folder job of S's command (a folder or an album), each file whole or
// nothing as a single run: a file that fails is listed with its error line, and the others go on.
// Prints one progress line for the set, then a summary table; with /r=json leaves the set's JSON
// object in S.ReportJson. Returns 0 when every file finished, 1 otherwise. Raises what keeps the
// set from starting (the folders), for the run's one handler.
int RunFolder(TRunState& S, TErrorPause Pause);

} // namespace ampliva
