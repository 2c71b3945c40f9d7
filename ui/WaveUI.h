// WaveUI: the console program's talk with its user on standard output: buffered text output
// that reports failed writes, the error line, and the one-key yes/no question.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace ampliva {

// Appends Text to standard output (buffered). A failed write raises EInOutError.
void ConsoleWrite(std::string_view Text);
// Flushes standard output. A failed flush raises EInOutError.
void ConsoleFlush();

// Whether someone may watch standard output as it is written: a terminal, a pipe or a socket.
// Progress output is flushed for them; a file or a device such as /dev/null gets full buffers.
bool ConsoleIsWatched();

// Writes "*ERROR* - " and the exception's message, then "\r\n", flushes, and calls ErrorPause.
void ShowError(const std::exception& Error);
// Pauses 1000 ms. Alone in ErrorPause.cpp, so that a harness that runs many jobs in one process
// can link a pause of its own in its place.
void ErrorPause();

// Writes Question + " [Y/N]: ", flushes, and waits for one answer key: y/Y answers yes and echoes
// "Y\r\n", n/N answers no and echoes "N\r\n", Escape and Ctrl+C answer no silently. On a
// terminal it reads raw keys (the terminal mode is restored on every way out); otherwise it
// reads bytes, and the end of input or a read error answers no.
bool AskYesNo(const std::string& Question);

} // namespace ampliva
