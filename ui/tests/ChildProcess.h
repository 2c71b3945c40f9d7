// Test helpers: run console operations in a forked child with its own standard input and
// output, and talk to it through descriptors the test owns.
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
// exit code (99 when Body throws). A child still running after 10 s is ended by SIGALRM.
pid_t StartChild(const std::function<void()>& SetUp, const std::function<int()>& Body);
// Waits for the child and returns its wait status.
int WaitChild(pid_t Child);

// Everything up to the end of input.
std::string ReadAll(int Fd);
// Reads into Out until it ends with Tail; false on end of input or after 5 s of silence.
bool ReadUntil(int Fd, std::string_view Tail, std::string& Out);
void WriteAll(int Fd, std::string_view Bytes);

} // namespace ampliva::test
