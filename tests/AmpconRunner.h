// Runs the built ampcon binary in a scratch directory and captures what it prints.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ampcontest {

struct RunResult {
  int ExitCode = -1;
  std::string Out; // standard output, the processing time masked as "hh:nn:ss.zzz"
};

// Args exclude the program; Input goes to standard input, which is then closed.
inline RunResult RunAmpcon(const std::vector<std::string>& Args, const std::string& Dir,
                           const std::string& Input = "", const char* Locale = "C",
                           long FileSizeLimit = -1) {
  int In[2], Out[2];
  if (::pipe(In) != 0 || ::pipe(Out) != 0)
    throw std::runtime_error("pipe failed");
  const pid_t Pid = ::fork();
  if (Pid < 0)
    throw std::runtime_error("fork failed");
  if (Pid == 0) {
    ::dup2(In[0], 0);
    ::dup2(Out[1], 1);
    for (int Fd : {In[0], In[1], Out[0], Out[1]})
      ::close(Fd);
    if (::chdir(Dir.c_str()) != 0)
      ::_exit(126);
    ::setenv("LC_ALL", Locale, 1);
    if (FileSizeLimit >= 0) {
      const rlimit Limit{static_cast<rlim_t>(FileSizeLimit), static_cast<rlim_t>(FileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &Limit);
      std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit then fails with EFBIG
    }
    std::vector<char*> Argv{const_cast<char*>(AMPCON_PATH)};
    for (const std::string& A : Args)
      Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    ::execv(AMPCON_PATH, Argv.data());
    ::_exit(127);
  }
  ::close(In[0]);
  ::close(Out[1]);
  std::signal(SIGPIPE, SIG_IGN);
  if (!Input.empty())
    (void)!::write(In[1], Input.data(), Input.size());
  ::close(In[1]);
  RunResult Result;
  char Buffer[65536];
  for (;;) {
    const ssize_t R = ::read(Out[0], Buffer, sizeof Buffer);
    if (R < 0 && errno == EINTR)
      continue;
    if (R <= 0)
      break;
    Result.Out.append(Buffer, static_cast<std::size_t>(R));
  }
  ::close(Out[0]);
  int Status = 0;
  while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  static const std::regex Time("Processing time: \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d");
  Result.Out = std::regex_replace(Result.Out, Time, "Processing time: hh:nn:ss.zzz");
  return Result;
}

} // namespace ampcontest
