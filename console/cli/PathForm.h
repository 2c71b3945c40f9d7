// The form in which messages name a path.
#pragma once

#include <string>
#include <string_view>

namespace ampliva {

// Path made absolute against CurrentDir; "." segments are dropped and ".." segments resolved as
// text, except where the path before a ".." is or passes through a symbolic link: there it goes
// where the system goes, to the parent of the link's target. Only for showing: the path as given
// decides which file is read or written (through the engine's checked walk, which may refuse a
// link that this form follows).
std::string AbsolutePath(std::string_view Path, std::string_view CurrentDir);

// The working folder's absolute path; EInOutError "Cannot determine the current directory.".
std::string CurrentDirectory();

} // namespace ampliva
