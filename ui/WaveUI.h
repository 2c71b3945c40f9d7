// WaveUI: the console program's talk with its user on standard output: buffered text output
// that reports failed writes, the error line and the one-key yes/no question. The signals that
// end the run are EndingSignals' (signals/include/EndingSignals.h).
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

// Pauses 1000 ms: the pause after an error line, so that a window that closes when the run ends
// still shows the line for a moment.
void ErrorPause();
// What runs after an error line: ErrorPause, or a harness's own (one that runs many jobs in one
// process passes a pause that returns at once).
using TErrorPause = void (*)();
// Writes "*ERROR* - " and the exception's message, then "\r\n", flushes, and calls Pause.
void ShowError(const std::exception& Error, TErrorPause Pause = ErrorPause);

// Writes Question + " [Y/N]: ", flushes, and waits for one answer key: y/Y answers yes and echoes
// "Y\r\n", n/N answers no and echoes "N\r\n", Escape and Ctrl+C answer no silently. On a
// terminal it reads raw keys (the terminal mode is restored on every way out); otherwise it
// reads bytes, and the end of input or a read error answers no.
// While it waits, a signal that stops the process (SIGTSTP, SIGTTIN, SIGTTOU) puts the
// terminal's mode back before the process stops and takes the single keys again when it
// continues in the foreground.
bool AskYesNo(const std::string& Question);

} // namespace ampliva
