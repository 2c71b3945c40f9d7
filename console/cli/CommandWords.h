// The plain words of command lines that use the newer options (loudness mode, the report, folder
// runs, the dry run): help and version, each value error naming its option and range, a missing
// output named, and a mode that another overrides named. Command lines of manual and automatic
// runs alone keep their original texts.
#pragma once

#include "cli/ParamList.h"

#include <optional>
#include <string>
#include <vector>

namespace ampliva {

// Whether any of the newer options is given: /u /p /r /f /g /n.
bool UsesNewOptions(const TParamList& Params);

// What a request for help or the version asks for: the usage text (--help, -h, /?), the version
// (--version), or nothing where the arguments ask for neither.
enum class TInfoRequest { None, Usage, Version };
TInfoRequest InfoRequestOf(const std::vector<std::string>& Args);

// Reads option Name (one letter) as ReadNumParam does, but each failure names the option as given
// and its range: "/u=-50: the target loudness must lie within -40 to -5 LUFS". What names the
// value ("the target loudness"), Unit follows the bounds (may be empty).
float ReadNamedParam(const TParamList& Params, char Name, float Lower, float Upper,
                     const char* What, const char* Unit);

// The line said before the usage text where a command line of the newer options names its input
// and its mode but no /o; empty otherwise.
std::string MissingOutputLine(const TParamList& Params, bool ModeComplete);

// One note line naming the mode options that the running mode leaves unread (/b where /u runs,
// /u where /b /l run, /g of a manual folder run); empty where none is, or where the command line
// uses none of the newer options.
std::string OverriddenLine(const TParamList& Params, bool Manual, bool Auto, bool Loudness,
                           bool Folder);

} // namespace ampliva
