/*
 * Forks child processes for tests and carries bytes to and from them through pipes whose ends
 * close themselves. RunInChild wraps its body for RunChild, which makes two pipes, forks through
 * StartChild, feeds the input, collects the output until it ends and only then reaps the child.
 * That order matters: output ends only once every copy of the pipe's write end is closed, in
 * parent and child alike.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace ampliva::test {

UniqueFd& UniqueFd::operator=(UniqueFd&& Other) noexcept {
  // Without this test, a self-move would close the descriptor it is meant to keep.
  if (this != &Other) {
    Reset();
    Fd_ = Other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  Reset();
}

int UniqueFd::Release() {
  int Fd = Fd_;
  Fd_ = -1;
  return Fd;
}

void UniqueFd::Reset() {
  if (Fd_ >= 0)
    close(Fd_);
  Fd_ = -1;
}

Pipe MakePipe() {
  int Fds[2];
  if (pipe(Fds) != 0)
    throw std::runtime_error("pipe failed");
  return {UniqueFd(Fds[0]), UniqueFd(Fds[1])};
}

pid_t StartChild(const std::function<void()>& SetUp, const std::function<int()>& Body,
                 unsigned TimeoutSeconds) {
  // Whatever the test runner has buffered must not be written a second time by the child.
  std::fflush(nullptr);
  pid_t Child = fork();
  if (Child < 0)
    throw std::runtime_error("fork failed");
  if (Child > 0)
    return Child;
  // Stays the exit code when SetUp throws, too.
  int Result = 99;
  try {
    SetUp();
    if (TimeoutSeconds != 0)
      alarm(TimeoutSeconds);
    Result = Body();
  } catch (...) {
  }
  // Skips the exit handlers and static destructors copied from the parent by the fork.
  _exit(Result);
}

int WaitChild(pid_t Child) {
  int Status = 0;
  while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  return Status;
}

ChildResult RunChild(const std::function<void()>& InChild, const std::string& Input) {
  Pipe In = MakePipe(), Out = MakePipe();
  const pid_t Child = StartChild(
      [&] {
        dup2(In.Read.Get(), STDIN_FILENO);
        dup2(Out.Write.Get(), STDOUT_FILENO);
        // The duplicates on 0 and 1 remain; a leftover In.Write would keep the child from ever
        // seeing the end of its own input.
        for (UniqueFd* Fd : {&In.Read, &In.Write, &Out.Read, &Out.Write})
          Fd->Reset();
      },
      [&] {
        InChild();
        return 127;
      },
      0);
  In.Read.Reset();
  Out.Write.Reset();
  std::signal(SIGPIPE, SIG_IGN); // a child that stops reading early
  if (!Input.empty())
    (void)!write(In.Write.Get(), Input.data(), Input.size());
  In.Write.Reset();
  ChildResult Result;
  Result.Output = ReadAll(Out.Read.Get());
  const int Status = WaitChild(Child);
  if (WIFEXITED(Status))
    Result.ExitCode = WEXITSTATUS(Status);
  return Result;
}

ChildResult RunInChild(const std::function<int()>& Body, const std::string& Input) {
  return RunChild(
      [&] {
        int Code = 250;
        try {
          Code = Body();
        } catch (...) {
          Code = 251;
        }
        // _exit flushes no stdio buffers, so text printed by Body would be lost without this.
        std::fflush(nullptr);
        _exit(Code);
      },
      Input);
}

std::string ReadAll(int Fd) {
  std::string Out;
  char Buffer[4096];
  ssize_t Count;
  while ((Count = read(Fd, Buffer, sizeof Buffer)) != 0) {
    // An interrupted read is retried; another error ends the loop with what has arrived so far.
    if (Count > 0)
      Out.append(Buffer, static_cast<size_t>(Count));
    else if (errno != EINTR)
      break;
  }
  return Out;
}

bool ReadUntil(int Fd, std::string_view Tail, std::string& Out) {
  while (!Out.ends_with(Tail)) {
    pollfd Input{Fd, POLLIN, 0};
    // The 5000 ms start anew for each piece.
    if (poll(&Input, 1, 5000) <= 0)
      return false;
    char Buffer[256];
    ssize_t Count = read(Fd, Buffer, sizeof Buffer);
    if (Count <= 0)
      return false;
    Out.append(Buffer, static_cast<size_t>(Count));
  }
  return true;
}

void WriteAll(int Fd, std::string_view Bytes) {
  while (!Bytes.empty()) {
    ssize_t Count = write(Fd, Bytes.data(), Bytes.size());
    if (Count <= 0)
      throw std::runtime_error("write failed");
    // After a short write, say 4 of 10 bytes, the next round sends the remaining 6.
    Bytes.remove_prefix(static_cast<size_t>(Count));
  }
}

} // namespace ampliva::test
