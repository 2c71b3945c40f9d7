// The run driver of ampcon: banner, options, the command's one decision, and the run with its
// single handler.
#pragma once

#include "WaveUI.h"

#include <string>
#include <vector>

namespace ampliva {

// Runs one job for the given arguments (Args[0] is the program's path); returns the exit code:
// 0 after a finished job or the usage text for an empty command line, 2 after the usage text
// for arguments that make no job, 1 after a failure. Pause runs after an error line.
int RunAmpcon(const std::vector<std::string>& Args, TErrorPause Pause = ErrorPause);

} // namespace ampliva
