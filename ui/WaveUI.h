// WaveUI: the console program's talk with its user on standard output: buffered text output
// that reports failed writes, the error line, the one-key yes/no question, and the signals that
// end the run.
#pragma once

#include <bitset>
#include <csignal>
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

// While a TEndingSignals lives, every catchable signal whose default action ends the process and
// that is at that default (not ignored, no handler of its own) first runs the steps of all live
// guards, newest first, and then ends the process by the same signal, so that the parent sees the
// status it would have seen anyway; where the kernel drops that signal (the init of a PID
// namespace) the process ends with _exit(128 + signal). A step may do only async-signal-safe
// work; a guard without one (nullptr) only makes sure that the signal ends the process. Guards
// nest.
class TEndingSignals {
public:
  using TStep = void (*)() noexcept;
  explicit TEndingSignals(TStep Step);
  ~TEndingSignals();
  TEndingSignals(const TEndingSignals&) = delete;
  TEndingSignals& operator=(const TEndingSignals&) = delete;

private:
  std::bitset<NSIG> Caught_;
  bool Pushed_ = false;
};

// Holds the ending signals back (Hold) or lets them through (Release) while it lives, then puts
// the previous signal mask back: for work that a signal must not cut in two, such as creating a
// file and arming its undoing, or giving a file its name.
class TEndingSignalMask {
public:
  enum TMode { Hold, Release };
  explicit TEndingSignalMask(TMode Mode);
  ~TEndingSignalMask();
  TEndingSignalMask(const TEndingSignalMask&) = delete;
  TEndingSignalMask& operator=(const TEndingSignalMask&) = delete;

private:
  sigset_t Previous_{};
  bool Changed_ = false;
};

} // namespace ampliva
