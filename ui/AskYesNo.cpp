// The one-key yes/no question. On a terminal the keys are read raw (no echo, no Enter, Ctrl+C
// as a key); from a pipe or file the bytes are read one by one with the same meaning.
#include "WaveUI.h"

#include <cerrno>
#include <csignal>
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

// The mode to put back when the process is ended while it waits for a key. Signal handlers can
// reach nothing else, so it lives here; it is valid only while a RawKeyboard lives.
termios SavedMode;
volatile sig_atomic_t SavedModeValid = 0;

extern "C" void RestoreModeAndDie(int Signal) {
  if (SavedModeValid)
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedMode);
  // SA_RESETHAND has put the default action back: the signal now ends the process.
  raise(Signal);
}

// The catchable signals whose default action ends the process (with or without a core dump),
// the real-time signals aside. A signal that stops the process is not among them.
constexpr int EndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Switches the terminal on standard input to single keys without echo and without signal keys,
// and puts the previous mode back on every way out, including every signal that ends the
// process while it waits (the real-time ones too).
class RawKeyboard {
public:
  RawKeyboard() {
    if (tcgetattr(STDIN_FILENO, &SavedMode) != 0)
      return;
    SavedModeValid = 1;
    Active_ = true;
    for (int Signal : EndingSignals)
      Catch(Signal);
    for (int Signal = SIGRTMIN; Signal <= SIGRTMAX; ++Signal)
      Catch(Signal);
    termios Raw = SavedMode;
    Raw.c_lflag &= ~(ICANON | ECHO | ISIG);
    Raw.c_cc[VMIN] = 1;
    Raw.c_cc[VTIME] = 0;
    // TCSANOW keeps keys typed ahead: a key already pressed answers the question.
    tcsetattr(STDIN_FILENO, TCSANOW, &Raw);
  }
  ~RawKeyboard() {
    if (!Active_)
      return;
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedMode);
    SavedModeValid = 0;
    for (int Signal = 1; Signal < NSIG; ++Signal)
      if (Caught_[Signal])
        sigaction(Signal, &Old_[Signal], nullptr);
  }
  RawKeyboard(const RawKeyboard&) = delete;
  RawKeyboard& operator=(const RawKeyboard&) = delete;

private:
  // A signal the process ignores (nohup) stays ignored.
  void Catch(int Signal) {
    if (Signal <= 0 || Signal >= NSIG || sigaction(Signal, nullptr, &Old_[Signal]) != 0 ||
        Old_[Signal].sa_handler == SIG_IGN)
      return;
    struct sigaction Action {};
    Action.sa_handler = RestoreModeAndDie;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESETHAND;
    Caught_[Signal] = sigaction(Signal, &Action, nullptr) == 0;
  }

  struct sigaction Old_[NSIG] {};
  bool Caught_[NSIG] = {};
  bool Active_ = false;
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
  ConsoleWrite(Question + " [Y/N]: ");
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
