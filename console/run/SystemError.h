// The plain words for a system error, in the messages that name no fixed text of their own
// (folder runs, loudness mode, the report): the one place where a platform error becomes words.
#pragma once

#include <exception>
#include <string>

namespace ampliva {

// "no space left on the device", "permission denied", "is a folder", ...; an error without words
// of its own gives the system's text.
std::string SystemErrorText(int Error);

// A failure's message in those runs: what happened and to which file, where the failure tells
// (an EInOutError with its side and its system error or reason: `Output file "out/a.wav": no
// space left on the device.`); else the failure's own text. InPath and OutPath name the files.
std::string PlainMessage(const std::exception& Error, const std::string& InPath,
                         const std::string& OutPath);

} // namespace ampliva
