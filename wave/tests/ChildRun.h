// Runs test code in a forked child with the given bytes on its standard input and its standard
// output captured: for code that may ask the overwrite question, and for whole programs.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace wavetest {

struct ChildResult {
  int ExitCode = -1; // -1 when the child did not exit normally
  std::string Output;
};

// InChild runs in the child with the pipes in place and ends the process itself (exec or
// _exit); should it return, the child exits with 127. Input is written to the child's standard
// input, which is then closed (end of input).
inline ChildResult RunChild(const std::function<void()>& InChild, const std::string& Input) {
  int In[2], Out[2];
  if (::pipe(In) != 0 || ::pipe(Out) != 0)
    throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  const pid_t Pid = ::fork();
  if (Pid < 0)
    throw std::runtime_error("fork failed");
  if (Pid == 0) {
    ::dup2(In[0], 0);
    ::dup2(Out[1], 1);
    for (int Fd : {In[0], In[1], Out[0], Out[1]})
      ::close(Fd);
    InChild();
    ::_exit(127);
  }
  ::close(In[0]);
  ::close(Out[1]);
  std::signal(SIGPIPE, SIG_IGN);
  if (!Input.empty())
    (void)!::write(In[1], Input.data(), Input.size());
  ::close(In[1]);
  ChildResult Result;
  char Buffer[65536];
  for (;;) {
    const ssize_t R = ::read(Out[0], Buffer, sizeof Buffer);
    if (R < 0 && errno == EINTR)
      continue;
    if (R <= 0)
      break;
    Result.Output.append(Buffer, static_cast<std::size_t>(R));
  }
  ::close(Out[0]);
  int Status = 0;
  while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(Status))
    Result.ExitCode = WEXITSTATUS(Status);
  return Result;
}

// Body runs in the child and returns its exit code (0..255); an exception gives 251.
inline ChildResult RunInChild(const std::function<int()>& Body, const std::string& Input) {
  return RunChild(
      [&] {
        int Code = 250;
        try {
          Code = Body();
        } catch (...) {
          Code = 251;
        }
        std::fflush(nullptr);
        ::_exit(Code);
      },
      Input);
}

} // namespace wavetest
