// Runs the built ampcon binary in a scratch directory and captures what it prints.
#pragma once

#include "ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace ampcontest {

struct RunResult {
  int ExitCode = -1;
  std::string Out; // standard output, the processing time masked as "hh:nn:ss.zzz"
};

// Replaces the calling (child) process with ampcon and Args; returns only when the exec failed.
inline void ExecAmpcon(const std::vector<std::string>& Args) {
  std::vector<char*> Argv{const_cast<char*>(AMPCON_PATH)};
  for (const std::string& A : Args)
    Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  ::execv(AMPCON_PATH, Argv.data());
}

// Becomes Uid (group Uid) in the child that runs ampcon, before the exec. With AlarmSeconds, a
// run that would wait without end is ended by SIGALRM (the exec keeps the alarm), which the
// test sees as an exit code of -1.
inline std::function<void()> As(uid_t Uid, unsigned AlarmSeconds = 0) {
  return [Uid, AlarmSeconds] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(Uid) != 0 || ::setuid(Uid) != 0)
      ::_exit(125);
    if (AlarmSeconds != 0)
      ::alarm(AlarmSeconds);
  };
}

// Args exclude the program; Input goes to standard input, which is then closed. BeforeExec runs
// in the child just before ampcon starts (the environment, another user).
inline RunResult RunAmpcon(const std::vector<std::string>& Args, const std::string& Dir,
                           const std::string& Input = "", const char* Locale = "C",
                           long FileSizeLimit = -1, long AddressSpaceLimit = -1,
                           const std::function<void()>& BeforeExec = nullptr) {
  const ampliva::test::ChildResult Child = ampliva::test::RunChild(
      [&] {
        if (::chdir(Dir.c_str()) != 0)
          ::_exit(126);
        ::setenv("LC_ALL", Locale, 1);
        if (FileSizeLimit >= 0) {
          const rlimit Limit{static_cast<rlim_t>(FileSizeLimit),
                             static_cast<rlim_t>(FileSizeLimit)};
          ::setrlimit(RLIMIT_FSIZE, &Limit);
          std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit then fails with EFBIG
        }
        if (AddressSpaceLimit >= 0) {
          const rlimit Limit{static_cast<rlim_t>(AddressSpaceLimit),
                             static_cast<rlim_t>(AddressSpaceLimit)};
          ::setrlimit(RLIMIT_AS, &Limit);
        }
        if (BeforeExec)
          BeforeExec();
        ExecAmpcon(Args);
      },
      Input);
  RunResult Result{Child.ExitCode, Child.Output};
  static const std::regex Time("Processing time: \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d");
  Result.Out = std::regex_replace(Result.Out, Time, "Processing time: hh:nn:ss.zzz");
  return Result;
}

} // namespace ampcontest
