// The plain words for a system error, in the messages that name no fixed text of their own
// (folder runs, loudness mode, the report): the one place where a platform error becomes words.
#pragma once

#include <string>

namespace ampliva {

// "no space left on the device", "permission denied", "is a folder", ...; an error without words
// of its own gives the system's text.
std::string SystemErrorText(int Error);

} // namespace ampliva
