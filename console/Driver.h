// The run driver of ampcon and the pieces of its command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ampliva {

// Runs one job for the given arguments (Args[0] is the program's path); returns the exit code:
// 0 after a finished job or the usage text for an empty command line, 2 after the usage text
// for arguments that make no job, 1 after a failure.
int RunAmpcon(const std::vector<std::string>& Args);

// Path made absolute against CurrentDir without touching the file system; "." and ".."
// segments are resolved lexically.
std::string AbsolutePath(std::string_view Path, std::string_view CurrentDir);

// The usage text, its lines ending in "\r\n"; ProgramName is the running program's file name.
std::string UsageText(std::string_view ProgramName);

} // namespace ampliva
