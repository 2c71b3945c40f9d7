// The run driver of ampcon and the pieces of its command line.
#pragma once

#include "FileHandle.h"
#include "WaveUI.h"

#include <string>
#include <string_view>
#include <vector>

namespace ampliva {

// Runs one job for the given arguments (Args[0] is the program's path); returns the exit code:
// 0 after a finished job or the usage text for an empty command line, 2 after the usage text
// for arguments that make no job, 1 after a failure. Pause runs after an error line.
int RunAmpcon(const std::vector<std::string>& Args, TErrorPause Pause = ErrorPause);

// The form in which messages name a path: Path made absolute against CurrentDir; "." segments
// are dropped and ".." segments resolved as text, except where the path before a ".." is or
// passes through a symbolic link: there it goes where the system goes, to the parent of the
// link's target. Only for showing: the path as given decides which file is read or written (the
// output's through the engine's checked walk, which may refuse a link that this form follows).
std::string AbsolutePath(std::string_view Path, std::string_view CurrentDir);

// The working folder's absolute path; EInOutError "Cannot determine the current directory.".
std::string CurrentDirectory();

// The usage text, its lines ending in "\r\n"; ProgramName is the running program's file name.
std::string UsageText(std::string_view ProgramName);

} // namespace ampliva
