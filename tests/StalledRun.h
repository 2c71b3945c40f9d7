// A real ampcon stopped in the middle of its work, for the tests of runs that do not end by
// themselves: killed, or changed under by other programs.
#pragma once

#include "AmpconRunner.h"
#include "WaveBytes.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ampcontest {

// Mono 16-bit at 8000 Hz, Seconds long: 20 blocks and one progress line each per second.
inline wavebytes::Bytes LongWave(int Seconds) {
  std::vector<int64_t> Codes(static_cast<std::size_t>(Seconds) * 8000);
  for (std::size_t I = 0; I < Codes.size(); ++I)
    Codes[I] = static_cast<int64_t>((I * 7919) % 60000) - 30000;
  wavebytes::Fmt F;
  F.Channels = 1;
  F.Rate = 8000;
  return wavebytes::SimpleWave(F, wavebytes::IntSamples(Codes, 2));
}

// A real ampcon whose progress goes into a pipe of one page that the test reads only as far as
// it wants: when the test stops reading, the run stops in the middle of its pass, at a point
// the test chose, until a signal comes.
class TStalledRun {
public:
  // BeforeExec runs in the child just before ampcon starts (signal dispositions, limits, the
  // environment, another user).
  TStalledRun(const std::vector<std::string>& Args, const std::string& Dir,
              const std::function<void()>& BeforeExec = nullptr) {
    ampliva::test::Pipe Out = ampliva::test::MakePipe();
    ::fcntl(Out.Write.Get(), F_SETPIPE_SZ, 4096);
    Pid_ = ampliva::test::StartChild(
        [&] {
          ::dup2(Out.Write.Get(), STDOUT_FILENO);
          const int Null = ::open("/dev/null", O_RDONLY);
          ::dup2(Null, STDIN_FILENO);
          Out.Read.Reset();
          Out.Write.Reset();
          // The run starts with the default actions, whatever this test process ignores (the
          // runner of the other tests ignores SIGPIPE).
          for (const int Signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            std::signal(Signal, SIG_DFL);
          if (BeforeExec)
            BeforeExec();
        },
        [&] {
          if (::chdir(Dir.c_str()) != 0)
            return 126;
          ExecAmpcon(Args);
          return 127;
        },
        0);
    Out_ = std::move(Out.Read);
  }
  ~TStalledRun() {
    if (!Ended_) {
      ::kill(Pid_, SIGKILL);
      Wait();
    }
  }

  // Reads until Count occurrences of Text have been seen; false at the end of the output.
  bool ReadPast(const std::string& Text, int Count = 1) {
    char Buffer[512];
    for (;;) {
      int Seen = 0;
      for (std::size_t P = Output_.find(Text); P != std::string::npos;
           P = Output_.find(Text, P + 1))
        ++Seen;
      if (Seen >= Count)
        return true;
      const ssize_t R = ::read(Out_.Get(), Buffer, sizeof Buffer);
      if (R < 0 && errno == EINTR)
        continue;
      if (R <= 0)
        return false;
      Output_.append(Buffer, static_cast<std::size_t>(R));
    }
  }
  // Reads to the end of the output.
  void Drain() { ReadPast("\x01 never printed"); }

  // Waits until the process sleeps, blocked on its full pipe.
  bool WaitUntilBlocked() {
    const std::string Stat = "/proc/" + std::to_string(Pid_) + "/stat";
    for (int Try = 0; Try < 500; ++Try) {
      const wavebytes::Bytes Line = wavebytes::ReadFile(Stat);
      const std::string Text(Line.begin(), Line.end());
      const std::size_t Close = Text.rfind(')');
      if (Close != std::string::npos && Close + 2 < Text.size() && Text[Close + 2] == 'S')
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Waits until the process sleeps in the system call Number (SYS_openat, say).
  bool WaitUntilInCall(long Number) {
    const std::string Call = "/proc/" + std::to_string(Pid_) + "/syscall";
    for (int Try = 0; Try < 500; ++Try) {
      const wavebytes::Bytes Line = wavebytes::ReadFile(Call);
      if (std::string(Line.begin(), Line.end()).starts_with(std::to_string(Number) + " "))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void Send(int Signal) { ::kill(Pid_, Signal); }

  // The wait status, if the process ends within Limit.
  std::optional<int> WaitAtMost(std::chrono::milliseconds Limit) {
    const auto End = std::chrono::steady_clock::now() + Limit;
    int Status = 0;
    while (::waitpid(Pid_, &Status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > End)
        return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Ended_ = true;
    return Status;
  }

  // The wait status.
  int Wait() {
    Ended_ = true;
    return ampliva::test::WaitChild(Pid_);
  }

  const std::string& Output() const { return Output_; }

private:
  pid_t Pid_ = -1;
  ampliva::test::UniqueFd Out_;
  bool Ended_ = false;
  std::string Output_;
};

// What a run prints per block and at the end of a pass.
inline const std::string ProgressLine = "% - Act.:";
inline const std::string PassEnd = "Processing time: ";

} // namespace ampcontest
