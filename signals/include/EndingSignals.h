// EndingSignals: the signals that end the process, below both the engine and the console's talk
// with its user. It owns the one handler of those signals, the mask that holds them back, and the
// undo slots: plain records of outputs that are not whole yet, which the handler undoes before
// the process ends. The rules that this serves are in docs/whole-or-nothing.md.
//
// Everything here may be used from several threads at once: the slots are a fixed array, each
// armed and disarmed by its owner with lock-free atomics, and the mask is the calling thread's.
#pragma once

#include <climits>
#include <csignal>
#include <sys/types.h>

namespace ampliva {

// What undoes an output that never got its name: plain data whose Undo makes only
// async-signal-safe calls (fstatat, unlinkat, ftruncate), so that the signal handler may run it.
struct TUnfinishedOutput {
  enum TKind : unsigned char {
    Nothing,   // no output, a finished one, an unnamed one (it vanishes with the process) or a
               // device, FIFO or socket
    Temporary, // a hidden temporary beside the name
    InPlace,   // the named file itself, written in place
  };
  TKind Kind = Nothing;
  int Folder = -1;           // the folder that holds Name (-1: a file reached by descriptor)
  char Name[NAME_MAX + 1]{}; // the temporary's name, or the output's own (InPlace)
  dev_t Device = 0;          // the output's identity: a file put at Name by others stays
  ino_t Inode = 0;
  int Fd = -1; // the output's descriptor

  // Removes the file at Name while it still is the output; in place, empties the output
  // instead where its folder does not let it be removed.
  void Undo() const noexcept;
};

// While a TEndingSignals lives, every catchable signal whose default action ends the process and
// that was at that default when the first live guard began (not ignored, no handler of its own)
// first undoes every armed slot (TArmedUndo) and runs the steps of the live guards, and then ends
// the process by the same signal, so that the parent sees the status it would have seen anyway;
// where the kernel drops that signal (the init of a PID namespace) the process ends with
// _exit(128 + signal). A run never goes on after such a signal. A step is given the signal's
// number and may do only async-signal-safe work. A guard without one (nullptr) only keeps the
// handler in place. Guards nest, in one thread or several.
class TEndingSignals {
public:
  using TStep = void (*)(int Signal) noexcept;
  explicit TEndingSignals(TStep Step = nullptr);
  ~TEndingSignals();
  TEndingSignals(const TEndingSignals&) = delete;
  TEndingSignals& operator=(const TEndingSignals&) = delete;

private:
  int StepSlot_ = -1;
};

// Holds the ending signals back in the calling thread (Hold) or lets them through (Release) while
// it lives, then puts the thread's previous mask back: for work that a signal must not cut in
// two, such as creating a file and arming its undoing, or giving a file its name. A held section
// counts for the whole process: an ending signal that another thread takes meanwhile waits for
// the end of the last held section, and the thread that ends it then ends the process by that
// signal, its own output undone or named as the section left it. A Release inside a held section
// lets them through in this thread, and no longer counts it as held, while it lives.
class TEndingSignalMask {
public:
  enum TMode { Hold, Release };
  explicit TEndingSignalMask(TMode Mode);
  ~TEndingSignalMask();
  TEndingSignalMask(const TEndingSignalMask&) = delete;
  TEndingSignalMask& operator=(const TEndingSignalMask&) = delete;

private:
  TMode Mode_;
  sigset_t Previous_{};
  bool Changed_ = false;
  int Suspended_ = 0; // a Release's: the thread's hold depth it suspended
};

// One undo slot, armed with Output for as long as it lives (and the handler kept in place): an
// ending signal undoes Output. Its owner disarms it by destroying it, once the output has its
// name or has been undone. A record of kind Nothing arms no slot. Slots are few (MaxArmed): one
// per output that a process writes at once; beyond them an output is not undone by a signal.
class TArmedUndo {
public:
  static constexpr int MaxArmed = 16;
  explicit TArmedUndo(const TUnfinishedOutput& Output);
  ~TArmedUndo();
  TArmedUndo(const TArmedUndo&) = delete;
  TArmedUndo& operator=(const TArmedUndo&) = delete;

private:
  int Slot_ = -1;
  TEndingSignals Handler_;
};

} // namespace ampliva
