// The usage text of ampcon.
#pragma once

#include <string>
#include <string_view>

namespace ampliva {

// The usage text, its lines ending in "\r\n"; ProgramName is the running program's file name.
std::string UsageText(std::string_view ProgramName);

} // namespace ampliva
