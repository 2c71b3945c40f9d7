// The one-key yes/no question. On a terminal the keys are read raw (no echo, no Enter, Ctrl+C
// as a key); from a pipe or file the bytes are read one by one with the same meaning.
#include "EndingSignals.h"
#include "WaveUI.h"

#include <cerrno>
#include <csignal>
#include <iterator>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace ampliva {

namespace {

enum class Key { Yes, No, Escape, Cancel, EndOfInput };

constexpr int CtrlC = 3;
constexpr int Esc = 27;
// A special key arrives as Escape followed at once by the rest of its sequence; an Escape that
// nothing follows within this time is the Escape key itself.
constexpr int SequenceGapMs = 30;

// The modes of the question: the one to put back on every way out (a signal that ends or stops
// the process included), and the single-key mode. Signal handlers reach nothing else, so they
// live here; they are valid only while a RawKeyboard lives.
termios SavedMode;
termios KeyMode;
volatile sig_atomic_t ModesValid = 0;

// Whether this process must leave the terminal's mode alone: only as a member of a background
// process group of its own controlling terminal, where the change would stop it (SIGTTOU) and
// take the terminal from the job that has it. A terminal that is not the controlling one (a run
// started by setsid, or handed a pseudo-terminal by a harness) never stops the process: its mode
// is always put back.
bool InBackground() {
  const pid_t Foreground = tcgetpgrp(STDIN_FILENO);
  return Foreground != -1 && Foreground != getpgrp();
}

void RestoreMode(int = 0) noexcept {
  if (ModesValid && !InBackground())
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedMode);
}

constexpr int StopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

extern "C" void StopWithModeRestored(int Signal);

void CatchStop(int Signal) {
  struct sigaction Action {};
  Action.sa_handler = StopWithModeRestored;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  sigaction(Signal, &Action, nullptr);
}

// The shell gets its terminal back as it was; the question takes single keys again once the
// process continues in the foreground (in the background its next read stops it once more).
extern "C" void StopWithModeRestored(int Signal) {
  const int SavedErrno = errno;
  RestoreMode();
  signal(Signal, SIG_DFL);
  sigset_t Only;
  sigemptyset(&Only);
  sigaddset(&Only, Signal);
  raise(Signal);
  sigprocmask(SIG_UNBLOCK, &Only, nullptr); // the process stops here until SIGCONT
  CatchStop(Signal);
  if (ModesValid && !InBackground())
    tcsetattr(STDIN_FILENO, TCSANOW, &KeyMode);
  errno = SavedErrno;
}

// Switches the terminal on standard input to single keys without echo and without signal keys,
// and puts the previous mode back on every way out: its end, a signal that ends the process
// (TEndingSignals), and a signal that stops it.
class RawKeyboard {
public:
  RawKeyboard() {
    if (tcgetattr(STDIN_FILENO, &SavedMode) != 0)
      return;
    KeyMode = SavedMode;
    KeyMode.c_lflag &= ~(ICANON | ECHO | ISIG);
    KeyMode.c_cc[VMIN] = 1;
    KeyMode.c_cc[VTIME] = 0;
    ModesValid = 1;
    Ending_.emplace(RestoreMode);
    // A stop signal that the process ignores stays ignored.
    for (int Signal : StopSignals) {
      struct sigaction Old {};
      if (sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler == SIG_DFL &&
          !(Old.sa_flags & SA_SIGINFO)) {
        CatchStop(Signal);
        Stops_[Caught_++] = Signal;
      }
    }
    // TCSANOW keeps keys typed ahead: a key already pressed answers the question.
    tcsetattr(STDIN_FILENO, TCSANOW, &KeyMode);
  }
  ~RawKeyboard() {
    if (!ModesValid)
      return;
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedMode);
    for (int I = 0; I < Caught_; ++I)
      signal(Stops_[I], SIG_DFL);
    ModesValid = 0;
    Ending_.reset();
  }
  RawKeyboard(const RawKeyboard&) = delete;
  RawKeyboard& operator=(const RawKeyboard&) = delete;

private:
  std::optional<TEndingSignals> Ending_;
  int Stops_[std::size(StopSignals)] = {};
  int Caught_ = 0;
};

// One byte of standard input, waiting at most TimeoutMs (negative: as long as it takes).
// Nothing: end of input, a read error, or the time ran out.
std::optional<unsigned char> ReadByte(int TimeoutMs) {
  if (TimeoutMs >= 0) {
    pollfd Input{STDIN_FILENO, POLLIN, 0};
    int Ready;
    while ((Ready = poll(&Input, 1, TimeoutMs)) < 0 && errno == EINTR) {
    }
    if (Ready <= 0)
      return std::nullopt;
  }
  unsigned char Byte;
  ssize_t Count;
  while ((Count = read(STDIN_FILENO, &Byte, 1)) < 0 && errno == EINTR) {
  }
  if (Count != 1)
    return std::nullopt;
  return Byte;
}

// Discards the rest of a special key's sequence after its Escape and Introducer:
// "[" parameters and a final byte (arrows, function keys), "O" and one byte, or a single byte
// (Alt with a key).
void SkipSequence(unsigned char Introducer) {
  if (Introducer == '[') {
    while (auto Byte = ReadByte(SequenceGapMs))
      if (*Byte >= 0x40 && *Byte <= 0x7E)
        return;
  } else if (Introducer == 'O') {
    ReadByte(SequenceGapMs);
  }
}

// Waits for one of the keys that end the question; every other key is ignored.
Key ReadAnswerKey() {
  for (;;) {
    auto Byte = ReadByte(-1);
    if (!Byte)
      return Key::EndOfInput;
    switch (*Byte) {
    case 'y':
    case 'Y':
      return Key::Yes;
    case 'n':
    case 'N':
      return Key::No;
    case CtrlC:
      return Key::Cancel;
    case Esc:
      if (auto Next = ReadByte(SequenceGapMs))
        SkipSequence(*Next);
      else
        return Key::Escape;
      break;
    default:
      break;
    }
  }
}

} // namespace

bool AskYesNo(const std::string& Question) {
  // Raw mode before the prompt shows, so that no key typed after it is echoed by the terminal.
  std::optional<RawKeyboard> Keyboard;
  if (isatty(STDIN_FILENO))
    Keyboard.emplace();
  ConsoleWrite(TerminalSafe(Question) + " [Y/N]: ");
  ConsoleFlush();
  switch (ReadAnswerKey()) {
  case Key::Yes:
    ConsoleWrite("Y\r\n");
    ConsoleFlush();
    return true;
  case Key::No:
    ConsoleWrite("N\r\n");
    ConsoleFlush();
    return false;
  case Key::Escape:
  case Key::Cancel:
  case Key::EndOfInput:
    break;
  }
  // Escape, Cancel and the end of input refuse silently and leave the prompt's line open.
  return false;
}

} // namespace ampliva
