#include "ChildProcess.h"
#include "WaveUI.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

namespace ampliva {
namespace {

using test::MakePipe;
using test::ReadAll;
using test::ReadUntil;
using test::StartChild;
using test::UniqueFd;
using test::WaitChild;
using test::WriteAll;

const std::string Question = "Replace out.wav?";
const std::string Prompt = Question + " [Y/N]: ";
// Written by the child after the answer, so the parent knows the output is complete.
const std::string Done = "<done>";
constexpr tcflag_t KeyModes = ICANON | ECHO | ISIG;

// Exit code of a child that asked: bit 0 the answer, bit 1 set when AskYesNo left a signal
// disposition changed.
enum { AnsweredYes = 1, SignalsChanged = 2 };

// Whether every signal's disposition is as it was before the question.
bool SameDispositions(const struct sigaction (&Before)[NSIG]) {
  for (int Signal = 1; Signal < NSIG; ++Signal) {
    struct sigaction Now {};
    if (sigaction(Signal, nullptr, &Now) == 0 && Now.sa_handler != Before[Signal].sa_handler)
      return false;
  }
  return true;
}

int AskAndReport() {
  static struct sigaction Before[NSIG];
  for (int Signal = 1; Signal < NSIG; ++Signal)
    sigaction(Signal, nullptr, &Before[Signal]);
  bool Yes = AskYesNo(Question);
  bool Changed = !SameDispositions(Before);
  ConsoleWrite(Done);
  ConsoleFlush();
  return (Yes ? AnsweredYes : 0) | (Changed ? SignalsChanged : 0);
}

tcflag_t ModesOf(int Fd) {
  termios Mode{};
  tcgetattr(Fd, &Mode);
  return Mode.c_lflag & KeyModes;
}

// A pseudo-terminal in the usual line mode, output passed through unchanged so that the
// child's "\r\n" is seen as written.
struct Terminal {
  UniqueFd Master;
  UniqueFd Slave;
};

Terminal OpenTerminal() {
  int Master = -1, Slave = -1;
  if (openpty(&Master, &Slave, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  Terminal Result{UniqueFd(Master), UniqueFd(Slave)};
  termios Mode{};
  tcgetattr(Slave, &Mode);
  Mode.c_oflag &= ~OPOST;
  Mode.c_lflag |= KeyModes;
  tcsetattr(Slave, TCSANOW, &Mode);
  return Result;
}

// The parent keeps its own descriptor of the slave side, so the terminal's mode can be read
// after the child has ended.
pid_t StartOnTerminal(Terminal& Term, const std::function<int()>& Body) {
  return StartChild(
      [&] {
        Term.Master.Reset();
        login_tty(dup(Term.Slave.Get()));
      },
      Body);
}

// A pipe has no terminal mode: its defaults pass the mode checks.
struct Outcome {
  int Status = 0;
  std::string Output;
  tcflag_t ModesWhileWaiting = 0;
  tcflag_t ModesAfter = KeyModes;
};

Outcome AskOnTerminal(const std::string& Keys) {
  Terminal Term = OpenTerminal();
  Outcome Result;
  pid_t Child = StartOnTerminal(Term, AskAndReport);
  // Keys go in only once the prompt shows, so none can reach the terminal in line mode.
  if (ReadUntil(Term.Master.Get(), Prompt, Result.Output)) {
    Result.ModesWhileWaiting = ModesOf(Term.Slave.Get());
    WriteAll(Term.Master.Get(), Keys);
    ReadUntil(Term.Master.Get(), Done, Result.Output);
  }
  Result.Status = WaitChild(Child);
  Result.ModesAfter = ModesOf(Term.Slave.Get());
  return Result;
}

Outcome AskOnPipe(const std::string& Keys) {
  auto Input = MakePipe();
  auto Output = MakePipe();
  WriteAll(Input.Write.Get(), Keys);
  Input.Write.Reset();
  pid_t Child = StartChild(
      [&] {
        dup2(Input.Read.Get(), STDIN_FILENO);
        dup2(Output.Write.Get(), STDOUT_FILENO);
      },
      AskAndReport);
  Output.Write.Reset();
  Outcome Result;
  Result.Output = ReadAll(Output.Read.Get());
  Result.Status = WaitChild(Child);
  return Result;
}

struct KeyCase {
  const char* Name;
  std::string Keys;
  bool Yes;
  std::string Echo;
};

const KeyCase KeyCases[] = {
    {"LowerY", "y", true, "Y\r\n"},
    {"UpperY", "Y", true, "Y\r\n"},
    {"LowerN", "n", false, "N\r\n"},
    {"UpperN", "N", false, "N\r\n"},
    {"Escape", "\x1b", false, ""},
    {"CtrlC", "\x03", false, ""},
    {"ArrowThenY", "\x1b[Ay", true, "Y\r\n"},
    {"FunctionKeysThenN", "\x1bOP\x1b[15~n", false, "N\r\n"},
    {"OtherKeysThenN", "a \r\tz\x7fn", false, "N\r\n"},
};

void PrintTo(const KeyCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

enum class Input { Terminal, Pipe };

void PrintTo(Input Source, std::ostream* Out) {
  *Out << (Source == Input::Terminal ? "terminal" : "pipe");
}

class AskYesNoKeys : public testing::TestWithParam<std::tuple<Input, KeyCase>> {};

TEST_P(AskYesNoKeys, AnswersEchoesAndRestores) {
  const auto [Source, Case] = GetParam();
  const Outcome Result =
      Source == Input::Terminal ? AskOnTerminal(Case.Keys) : AskOnPipe(Case.Keys);
  EXPECT_EQ(Result.Output, Prompt + Case.Echo + Done);
  ASSERT_TRUE(WIFEXITED(Result.Status)) << "status " << Result.Status;
  EXPECT_EQ(WEXITSTATUS(Result.Status), Case.Yes ? AnsweredYes : 0);
  EXPECT_EQ(Result.ModesWhileWaiting, 0u);
  EXPECT_EQ(Result.ModesAfter, KeyModes);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AskYesNoKeys,
    testing::Combine(testing::Values(Input::Terminal, Input::Pipe), testing::ValuesIn(KeyCases)),
    [](const auto& Info) {
      return std::string(std::get<0>(Info.param) == Input::Terminal ? "Terminal" : "Pipe") +
             std::get<1>(Info.param).Name;
    });

// Input that ends without an answer key refuses silently instead of waiting for ever.
TEST(AskYesNo, EndOfInputAnswersNo) {
  for (const std::string Keys : {"", "x\r\n", "\x1b[A"}) {
    const Outcome Result = AskOnPipe(Keys);
    EXPECT_EQ(Result.Output, Prompt + Done) << Keys;
    ASSERT_TRUE(WIFEXITED(Result.Status));
    EXPECT_EQ(WEXITSTATUS(Result.Status), 0) << Keys;
  }
}

// A terminal that is not the process's controlling terminal: a run started by setsid, or given a
// pseudo-terminal by a harness.
pid_t StartOnOtherTerminal(Terminal& Term, const std::function<int()>& Body) {
  return StartChild(
      [&] {
        Term.Master.Reset();
        setsid(); // no controlling terminal; the pseudo-terminal is only standard input and output
        for (int Fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
          dup2(Term.Slave.Get(), Fd);
      },
      Body);
}

using StartFunction = pid_t (*)(Terminal&, const std::function<int()>&);

// Ends the question by Signal on a terminal from Start: the process ends by that signal, and
// the terminal's mode is the one it found.
void ExpectEndedWithModeRestored(int Signal, StartFunction Start) {
  Terminal Term = OpenTerminal();
  const pid_t Child = Start(Term, AskAndReport);
  std::string Output;
  const bool Prompted = ReadUntil(Term.Master.Get(), Prompt, Output);
  if (Prompted) {
    EXPECT_EQ(ModesOf(Term.Slave.Get()), 0u);
  }
  kill(Child, Signal);
  const int Status = WaitChild(Child);
  ASSERT_TRUE(Prompted) << Output;
  ASSERT_TRUE(WIFSIGNALED(Status)) << "status " << Status;
  EXPECT_EQ(WTERMSIG(Status), Signal);
  EXPECT_EQ(ModesOf(Term.Slave.Get()), KeyModes);
}

class AskYesNoEnded : public testing::TestWithParam<int> {};

// A process ended while it waits for the key leaves the terminal as it found it.
TEST_P(AskYesNoEnded, RestoresTerminalMode) {
  ExpectEndedWithModeRestored(GetParam(), StartOnTerminal);
}

// Every signal that ends the process by default, sent from outside: a few of each kind.
INSTANTIATE_TEST_SUITE_P(Signals, AskYesNoEnded,
                         testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1,
                                         SIGUSR2, SIGALRM, SIGRTMIN + 1),
                         [](const auto& Info) {
                           return Info.param == SIGRTMIN + 1
                                      ? std::string("SIGRTMIN1")
                                      : std::string("SIG") + sigabbrev_np(Info.param);
                         });

class AskYesNoOnOtherTerminal : public testing::TestWithParam<int> {};

// Setting the mode of a terminal that is not the controlling one cannot stop the process: the
// mode comes back on every way out there too. Regression: it was left raw, because the terminal
// had no foreground process group of this process's own.
TEST_P(AskYesNoOnOtherTerminal, EndedBySignalRestoresTerminalMode) {
  ExpectEndedWithModeRestored(GetParam(), StartOnOtherTerminal);
}

INSTANTIATE_TEST_SUITE_P(Signals, AskYesNoOnOtherTerminal,
                         testing::Values(SIGINT, SIGQUIT, SIGUSR1, SIGTERM), [](const auto& Info) {
                           return std::string("SIG") + sigabbrev_np(Info.param);
                         });

// Waits until Child has taken every signal sent to it and sleeps in a read again: its handlers
// have run to their end (at most 5 s).
bool BackInItsRead(pid_t Child) {
  const std::string Proc = "/proc/" + std::to_string(Child);
  for (int Try = 0; Try < 5000; ++Try) {
    std::ifstream Status(Proc + "/status"), Call(Proc + "/syscall");
    std::string Line, Pending;
    while (std::getline(Status, Line))
      if (Line.starts_with("SigPnd:") || Line.starts_with("ShdPnd:"))
        Pending += Line.substr(Line.find_first_not_of("\t ", 7));
    std::string Number;
    Call >> Number;
    if (Pending.find_first_not_of('0') == std::string::npos && Number == "0") // read(2)
      return true;
    usleep(1000);
  }
  return false;
}

// A stop signal there cannot stop the process (its group has no shell to continue it); the
// question goes on with single keys, one key answers, and the mode comes back.
TEST(AskYesNoOnOtherTerminal, StopAndContinueKeepAsking) {
  Terminal Term = OpenTerminal();
  const pid_t Child = StartOnOtherTerminal(Term, AskAndReport);
  std::string Output;
  const bool Prompted = ReadUntil(Term.Master.Get(), Prompt, Output);
  kill(Child, SIGTSTP);
  kill(Child, SIGCONT);
  EXPECT_TRUE(BackInItsRead(Child));
  EXPECT_EQ(ModesOf(Term.Slave.Get()), 0u);
  if (Prompted)
    WriteAll(Term.Master.Get(), "y");
  ReadUntil(Term.Master.Get(), Done, Output);
  const int Status = WaitChild(Child);
  ASSERT_TRUE(Prompted) << Output;
  EXPECT_EQ(Output, Prompt + "Y\r\n" + Done);
  ASSERT_TRUE(WIFEXITED(Status)) << "status " << Status;
  EXPECT_EQ(WEXITSTATUS(Status), AnsweredYes);
  EXPECT_EQ(ModesOf(Term.Slave.Get()), KeyModes);
}

// A signal that the process ignores (as under nohup) stays ignored while the question waits:
// it neither ends the process nor leaves a handler behind.
TEST(AskYesNo, IgnoredSignalStaysIgnored) {
  Terminal Term = OpenTerminal();
  pid_t Child = StartOnTerminal(Term, [] {
    signal(SIGUSR1, SIG_IGN);
    return AskAndReport();
  });
  std::string Output;
  const bool Prompted = ReadUntil(Term.Master.Get(), Prompt, Output);
  kill(Child, SIGUSR1);
  if (Prompted)
    WriteAll(Term.Master.Get(), "y");
  ReadUntil(Term.Master.Get(), Done, Output);
  const int Status = WaitChild(Child);
  ASSERT_TRUE(Prompted) << Output;
  ASSERT_TRUE(WIFEXITED(Status)) << "status " << Status;
  EXPECT_EQ(WEXITSTATUS(Status), AnsweredYes);
  EXPECT_EQ(ModesOf(Term.Slave.Get()), KeyModes);
}

// Stopped at the question (kill -TSTP, or a terminal read or write from the background), the
// process gives the shell its terminal back in line mode; continued in the foreground, it takes
// single keys again, and one key still answers.
class AskYesNoStopped : public testing::TestWithParam<int> {};

TEST_P(AskYesNoStopped, GivesTheTerminalBackAndTakesItAgain) {
  const int Signal = GetParam();
  Terminal Term = OpenTerminal();
  auto Report = MakePipe(); // the shell's reports: the job's pid, then "s" for each stop
  // A job-control shell in miniature: it leads a session on the terminal and runs the question
  // as a job in a process group of its own in the foreground. (The kernel would not stop an
  // orphaned process group, such as a session leader's own.)
  const pid_t Shell = StartChild(
      [&] {
        Term.Master.Reset();
        Report.Read.Reset();
        login_tty(dup(Term.Slave.Get()));
      },
      [&] {
        signal(SIGTTOU, SIG_IGN); // the shell hands the terminal over from the background
        const pid_t Job = fork();
        if (Job == 0) {
          setpgid(0, 0);
          signal(SIGTTOU, SIG_DFL);
          while (tcgetpgrp(STDIN_FILENO) != getpgrp())
            usleep(1000);
          _exit(AskAndReport());
        }
        setpgid(Job, Job);
        tcsetpgrp(STDIN_FILENO, Job);
        WriteAll(Report.Write.Get(), std::to_string(Job) + "\n");
        int Status = 0;
        while (waitpid(Job, &Status, WUNTRACED) == Job && WIFSTOPPED(Status))
          WriteAll(Report.Write.Get(), "s");
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : 100;
      });
  Report.Write.Reset();
  std::string Reported, Output;
  ASSERT_TRUE(ReadUntil(Report.Read.Get(), "\n", Reported));
  const pid_t Job = std::stoi(Reported);
  Reported.clear();

  const bool Prompted = ReadUntil(Term.Master.Get(), Prompt, Output);
  EXPECT_TRUE(Prompted) << Output;
  EXPECT_EQ(ModesOf(Term.Slave.Get()), 0u);
  kill(Job, Signal);
  EXPECT_TRUE(ReadUntil(Report.Read.Get(), "s", Reported));
  EXPECT_EQ(ModesOf(Term.Slave.Get()), KeyModes); // the shell's line mode while stopped
  kill(Job, SIGCONT);
  for (int Try = 0; Try < 200 && ModesOf(Term.Slave.Get()) != 0; ++Try)
    usleep(10000);
  EXPECT_EQ(ModesOf(Term.Slave.Get()), 0u); // single keys again
  WriteAll(Term.Master.Get(), "y");
  EXPECT_TRUE(ReadUntil(Term.Master.Get(), Done, Output));
  EXPECT_EQ(Output, Prompt + "Y\r\n" + Done);
  const int Status = WaitChild(Shell);
  ASSERT_TRUE(WIFEXITED(Status)) << "status " << Status;
  EXPECT_EQ(WEXITSTATUS(Status), AnsweredYes);
  EXPECT_EQ(ModesOf(Term.Slave.Get()), KeyModes);
}

INSTANTIATE_TEST_SUITE_P(Signals, AskYesNoStopped, testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const auto& Info) {
                           return std::string("SIG") + sigabbrev_np(Info.param);
                         });

} // namespace
} // namespace ampliva
