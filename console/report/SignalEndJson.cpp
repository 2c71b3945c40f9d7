// The report's JSON line of a run that a signal ends (/r=json). The signal's handler writes it
// while the process ends, so it uses write(2) alone on text fixed before the run, the signal's
// number put in by hand; a standard output that takes nothing for a second gets no line rather
// than keeping the process from ending.
#include "report/SignalEndJson.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace ampliva {

namespace {

constexpr int WaitMs = 1000;

// Writes Size bytes to standard output, each piece once the output takes it.
void WriteAll(const char* Data, std::size_t Size) noexcept {
  for (int Tries = 0; Size > 0 && Tries < 100; ++Tries) {
    pollfd Out{STDOUT_FILENO, POLLOUT, 0};
    const int Ready = ::poll(&Out, 1, WaitMs);
    if (Ready < 0 && errno == EINTR)
      continue;
    if (Ready <= 0 || !(Out.revents & POLLOUT))
      return;
    const ssize_t Written = ::write(STDOUT_FILENO, Data, Size);
    if (Written < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (Written <= 0)
      return;
    Data += Written;
    Size -= static_cast<std::size_t>(Written);
  }
}

} // namespace

void WriteSignalEndJson(int Signal) noexcept {
  const int SavedErrno = errno;
  // A line of its own even after a progress line that has no end yet.
  static constexpr char Head[] = "\r\n{\"error\":\"Ended by signal ";
  static constexpr char Tail[] = ".\"}\r\n";
  char Line[sizeof Head + 12 + sizeof Tail];
  std::size_t Length = 0;
  for (const char* P = Head; *P; ++P)
    Line[Length++] = *P;
  char Digits[12];
  int Count = 0;
  unsigned Value = Signal > 0 ? static_cast<unsigned>(Signal) : 0;
  do {
    Digits[Count++] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  } while (Value > 0 && Count < static_cast<int>(sizeof Digits));
  while (Count > 0)
    Line[Length++] = Digits[--Count];
  for (const char* P = Tail; *P; ++P)
    Line[Length++] = *P;
  WriteAll(Line, Length);
  errno = SavedErrno;
}

} // namespace ampliva
