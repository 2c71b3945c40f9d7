// WaveUI: the console program's talk with its user on standard output: buffered text output
// that reports failed writes, the error line and the one-key yes/no question. The signals that
// end the run are EndingSignals' (signals/include/EndingSignals.h).
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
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

// One well-formed UTF-8 sequence: its code point and its length in bytes.
struct TCodePoint {
  char32_t Value;
  std::size_t Length;
};
// The well-formed UTF-8 sequence that Text starts with; nothing where its first byte begins none
// (a stray continuation byte, an overlong form, a surrogate, a cut sequence).
std::optional<TCodePoint> Utf8At(std::string_view Text);
// Whether a code point would drive the terminal rather than show: C0, DEL, C1 and the
// bidirectional controls (embeddings, overrides, isolates and marks).
bool SteersTerminal(char32_t CodePoint);
// Text as the terminal may show it: a byte that begins no valid UTF-8 and a control below U+0080
// as \xHH, a C1 or bidirectional control as \uHHHH, a backslash as \\; every other valid
// UTF-8 (accents, CJK) unchanged. Names from outside and whole messages pass through it.
std::string TerminalSafe(std::string_view Text);
// The columns that safe text takes on a terminal: one a code point (or stray byte), two for East
// Asian wide forms.
std::size_t TerminalColumns(std::string_view Text);

// Pauses 1000 ms: the pause after an error line, so that a window that closes when the run ends
// still shows the line for a moment.
void ErrorPause();
// What runs after an error line: ErrorPause, or a harness's own (one that runs many jobs in one
// process passes a pause that returns at once).
using TErrorPause = void (*)();
// Writes "*ERROR* - " and the exception's message (through TerminalSafe), then "\r\n", flushes, and
// calls Pause.
void ShowError(const std::exception& Error, TErrorPause Pause = ErrorPause);

// Writes Question (through TerminalSafe) + " [Y/N]: ", flushes, and waits for one answer key: y/Y
// answers yes and echoes "Y\r\n", n/N answers no and echoes "N\r\n", Escape and Ctrl+C answer no
// silently. On a terminal it reads raw keys (the terminal mode is restored on every way out);
// otherwise it reads bytes, and the end of input or a read error answers no. While it waits, a
// signal that stops the process (SIGTSTP, SIGTTIN, SIGTTOU) puts the terminal's mode back before
// the process stops and takes the single keys again when it continues in the foreground.
bool AskYesNo(const std::string& Question);

} // namespace ampliva
