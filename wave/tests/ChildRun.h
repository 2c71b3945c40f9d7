// Runs a piece of test code in a forked child with the given bytes on its standard input and
// its standard output captured: for code that may ask the overwrite question.
#pragma once

#include <cerrno>
#include <csignal>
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

// Body runs in the child and returns its exit code (0..255). Input is written to the child's
// standard input, which is then closed (end of input).
inline ChildResult RunInChild(const std::function<int()>& Body, const std::string& Input) {
  int In[2], Out[2];
  if (::pipe(In) != 0 || ::pipe(Out) != 0)
    throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  pid_t Pid = ::fork();
  if (Pid < 0)
    throw std::runtime_error("fork failed");
  if (Pid == 0) {
    ::dup2(In[0], 0);
    ::dup2(Out[1], 1);
    ::close(In[0]);
    ::close(In[1]);
    ::close(Out[0]);
    ::close(Out[1]);
    int Code = 250;
    try {
      Code = Body();
    } catch (...) {
      Code = 251;
    }
    std::fflush(nullptr);
    ::_exit(Code);
  }
  ::close(In[0]);
  ::close(Out[1]);
  std::signal(SIGPIPE, SIG_IGN);
  if (!Input.empty())
    (void)!::write(In[1], Input.data(), Input.size());
  ::close(In[1]);
  ChildResult Result;
  char Buffer[4096];
  for (;;) {
    ssize_t R = ::read(Out[0], Buffer, sizeof Buffer);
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

} // namespace wavetest
