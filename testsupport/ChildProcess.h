// The one way tests run code in a forked child: StartChild for a child the test talks to through
// descriptors it owns (console operations, the overwrite question), RunChild for a child that is
// given its whole standard input and whose standard output is collected (whole programs).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ampliva::test {

// Owns one file descriptor.
class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int Fd) : Fd_(Fd) {}
  UniqueFd(UniqueFd&& Other) noexcept : Fd_(Other.Release()) {}
  UniqueFd& operator=(UniqueFd&& Other) noexcept;
  ~UniqueFd();
  int Get() const { return Fd_; }
  int Release();
  void Reset();

private:
  int Fd_ = -1;
};

struct Pipe {
  UniqueFd Read;
  UniqueFd Write;
};
Pipe MakePipe();

// Forks; the child runs SetUp (redirections) and then Body, and ends with Body's result as its
// exit code (99 when Body throws). A child still running after TimeoutSeconds is ended by
// SIGALRM; 0 sets no alarm (a child that execs a program keeps an alarm across the exec).
pid_t StartChild(const std::function<void()>& SetUp, const std::function<int()>& Body,
                 unsigned TimeoutSeconds = 10);
// Waits for the child and returns its wait status.
int WaitChild(pid_t Child);

struct ChildResult {
  int ExitCode = -1; // -1 when the child did not exit normally
  std::string Output;
};
// InChild runs in the child with Input on its standard input (then its end) and its standard
// output collected; it ends the process itself (exec or _exit); should it return, the child
// exits with 127.
ChildResult RunChild(const std::function<void()>& InChild, const std::string& Input);
// Body runs in the child and returns its exit code (0..255); an exception gives 251.
ChildResult RunInChild(const std::function<int()>& Body, const std::string& Input);

// Everything up to the end of input.
std::string ReadAll(int Fd);
// Reads into Out until it ends with Tail; false on end of input or after 5 s of silence.
bool ReadUntil(int Fd, std::string_view Tail, std::string& Out);
void WriteAll(int Fd, std::string_view Bytes);

} // namespace ampliva::test
