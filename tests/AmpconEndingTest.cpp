// How a run of the real ampcon ends when it does not end by itself: killed in the middle of a
// pass by a real signal, and what its input's metadata, FIFOs and links can make of it.
#include "AmpconRunner.h"
#include "WaveBytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ampcontest;
using namespace wavebytes;

namespace {

// Mono 16-bit at 8000 Hz, Seconds long: 20 blocks and one progress line each per second.
Bytes LongWave(int Seconds) {
  std::vector<int64_t> Codes(static_cast<std::size_t>(Seconds) * 8000);
  for (std::size_t I = 0; I < Codes.size(); ++I)
    Codes[I] = static_cast<int64_t>((I * 7919) % 60000) - 30000;
  Fmt F;
  F.Channels = 1;
  F.Rate = 8000;
  return SimpleWave(F, IntSamples(Codes, 2));
}

// A real ampcon whose progress goes into a pipe of one page that the test reads only as far as
// it wants: when the test stops reading, the run stops in the middle of its pass, at a point
// the test chose, until a signal comes.
class TStalledRun {
public:
  TStalledRun(const std::vector<std::string>& Args, const std::string& Dir, bool IgnoreHangUp) {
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
          // runner of the other tests ignores SIGPIPE), except a hang-up ignored as under nohup.
          for (const int Signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            std::signal(Signal, SIG_DFL);
          if (IgnoreHangUp)
            std::signal(SIGHUP, SIG_IGN);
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
      const Bytes Line = ReadFile(Stat);
      const std::string Text(Line.begin(), Line.end());
      const std::size_t Close = Text.rfind(')');
      if (Close != std::string::npos && Close + 2 < Text.size() && Text[Close + 2] == 'S')
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void Send(int Signal) { ::kill(Pid_, Signal); }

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

const std::string ProgressLine = "% - Act.:";
const std::string PassEnd = "Processing time: ";

struct TKillCase {
  const char* Name;
  bool Automatic;
  int Signal;
};

class AmpconKilled : public testing::TestWithParam<TKillCase> {
protected:
  TempDir Dir;
  void SetUp() override { WriteFile(Dir / "in.wav", LongWave(120)); }
  std::vector<std::string> Args(bool Automatic) const {
    if (Automatic)
      return {"/i=in.wav", "/o=out.wav", "/a=-6", "/m=-1", "/y"};
    return {"/i=in.wav", "/o=out.wav", "/b=5", "/l=0.9", "/y"};
  }
};

// Killed in the middle of the boost pass, with blocks already written: the output would declare
// samples that never came, so it goes, and the process still ends by the signal that came.
TEST_P(AmpconKilled, InTheBoostPassRemovesTheOutputAndEndsByTheSignal) {
  const TKillCase& Case = GetParam();
  TStalledRun Run(Args(Case.Automatic), Dir.Path(), false);
  // Past the analysis pass where there is one, then 100 blocks into the boost pass.
  ASSERT_TRUE(Run.ReadPast(PassEnd, Case.Automatic ? 1 : 0));
  ASSERT_TRUE(Run.ReadPast(ProgressLine, (Case.Automatic ? 2400 : 0) + 100));
  ASSERT_TRUE(Run.WaitUntilBlocked());
  struct stat St {};
  ASSERT_EQ(::stat((Dir / "out.wav").c_str(), &St), 0);
  EXPECT_GT(St.st_size, 44) << "no block written yet";
  Run.Send(Case.Signal);
  const int Status = Run.Wait();
  ASSERT_TRUE(WIFSIGNALED(Status)) << Status;
  EXPECT_EQ(WTERMSIG(Status), Case.Signal);
  EXPECT_FALSE(std::filesystem::exists(Dir / "out.wav"));
  EXPECT_EQ(ReadFile(Dir / "in.wav"), LongWave(120));
}

INSTANTIATE_TEST_SUITE_P(Signals, AmpconKilled,
                         testing::Values(TKillCase{"ManualSIGINT", false, SIGINT},
                                         TKillCase{"ManualSIGTERM", false, SIGTERM},
                                         TKillCase{"ManualSIGHUP", false, SIGHUP},
                                         TKillCase{"AutomaticSIGINT", true, SIGINT},
                                         TKillCase{"AutomaticSIGTERM", true, SIGTERM},
                                         TKillCase{"AutomaticSIGHUP", true, SIGHUP},
                                         TKillCase{"AutomaticSIGPIPE", true, SIGPIPE}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Before the output is created (the analysis pass) there is nothing of this run to remove: a file
// of that name that was there before stays as it was.
TEST(AmpconKilledEarly, InTheAnalysisPassLeavesAnExistingOutputAlone) {
  TempDir Dir;
  WriteFile(Dir / "in.wav", LongWave(120));
  WriteFile(Dir / "out.wav", Bytes{'k', 'e', 'e', 'p'});
  TStalledRun Run({"/i=in.wav", "/o=out.wav", "/a=-6", "/m=-1", "/y"}, Dir.Path(), false);
  ASSERT_TRUE(Run.ReadPast(ProgressLine, 100));
  ASSERT_TRUE(Run.WaitUntilBlocked());
  Run.Send(SIGTERM);
  const int Status = Run.Wait();
  ASSERT_TRUE(WIFSIGNALED(Status));
  EXPECT_EQ(WTERMSIG(Status), SIGTERM);
  EXPECT_EQ(ReadFile(Dir / "out.wav"), (Bytes{'k', 'e', 'e', 'p'}));
}

// A hang-up that the process was started to ignore (nohup) neither ends the run nor touches the
// output: it finishes complete.
TEST(AmpconKilledEarly, IgnoredHangUpStaysIgnored) {
  TempDir Dir;
  WriteFile(Dir / "in.wav", LongWave(120));
  TStalledRun Run({"/i=in.wav", "/o=out.wav", "/b=5", "/l=0.9"}, Dir.Path(), true);
  ASSERT_TRUE(Run.ReadPast(ProgressLine, 100));
  ASSERT_TRUE(Run.WaitUntilBlocked());
  Run.Send(SIGHUP);
  Run.Drain();
  const int Status = Run.Wait();
  ASSERT_TRUE(WIFEXITED(Status)) << Status;
  EXPECT_EQ(WEXITSTATUS(Status), 0);
  EXPECT_EQ(ReadFile(Dir / "out.wav").size(), 44u + 120u * 8000u * 2u);
  EXPECT_NE(Run.Output().find(PassEnd), std::string::npos);
}

// A 300 MiB metadata chunk before one second of audio: its body is passed over, never held, so
// the run fits in an address space smaller than the chunk. The file is sparse: the chunk's body
// is a hole.
TEST(AmpconMetadata, HugeChunkBodyIsNotHeldInMemory) {
  TempDir Dir;
  const Bytes Audio = LongWave(1);
  const std::size_t FmtEnd = 12 + 8 + 16;
  constexpr uint32_t JunkSize = 300u << 20;
  Bytes Head(Audio.begin(), Audio.begin() + FmtEnd);
  AppendId(Head, "JUNK");
  Append32(Head, JunkSize);
  const Bytes Data(Audio.begin() + FmtEnd, Audio.end()); // "data", its size and the samples
  const uint32_t RiffSize = static_cast<uint32_t>(Head.size() - 8 + JunkSize + Data.size());
  for (int I = 0; I < 4; ++I)
    Head[4 + I] = static_cast<uint8_t>(RiffSize >> (8 * I));
  {
    const int Fd = ::open((Dir / "junk.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::write(Fd, Head.data(), Head.size()), static_cast<ssize_t>(Head.size()));
    ASSERT_EQ(::pwrite(Fd, Data.data(), Data.size(), static_cast<off_t>(Head.size() + JunkSize)),
              static_cast<ssize_t>(Data.size()));
    ::close(Fd);
  }
#if defined(__SANITIZE_ADDRESS__)
  const long Memory = -1; // the sanitizer's shadow memory needs the whole address space
#else
  const long Memory = 200000L * 1024;
#endif
  for (const std::vector<std::string>& Mode :
       {std::vector<std::string>{"/b=5", "/l=0.9"}, std::vector<std::string>{"/a=-6", "/m=-1"}}) {
    std::vector<std::string> Args{"/i=junk.wav", "/o=out.wav", "/y"};
    Args.insert(Args.end(), Mode.begin(), Mode.end());
    const RunResult R = RunAmpcon(Args, Dir.Path(), "", "C", -1, Memory);
    EXPECT_EQ(R.ExitCode, 0) << Mode[0] << R.Out;
    EXPECT_EQ(ReadFile(Dir / "out.wav").size(), 44u + 16000u) << Mode[0];
  }
}

// With "link -> data/a", "link/../x.wav" is data/x.wav for the system, and so for ampcon: the
// input is found, the output lands there, and the messages name it so.
TEST(AmpconPaths, DotDotAfterALinkGoesWhereTheSystemGoes) {
  TempDir Dir;
  const std::string Base = std::filesystem::canonical(Dir.Path());
  std::filesystem::create_directories(Base + "/data/a");
  std::filesystem::create_directory_symlink(Base + "/data/a", Base + "/link");
  WriteFile(Base + "/data/in.wav", LongWave(1));
  const std::vector<std::string> Args{"/i=link/../in.wav", "/o=link/../out.wav", "/b=5", "/l=0.9"};
  RunResult R = RunAmpcon(Args, Base);
  EXPECT_EQ(R.ExitCode, 0) << R.Out;
  EXPECT_TRUE(std::filesystem::exists(Base + "/data/out.wav"));
  EXPECT_FALSE(std::filesystem::exists(Base + "/out.wav"));
  R = RunAmpcon(Args, Base, "n");
  EXPECT_NE(R.Out.find("File \"" + Base + "/data/out.wav\" already exists, overwrite?"),
            std::string::npos)
      << R.Out;
  R = RunAmpcon({"/i=link/../gone.wav", "/o=x.wav", "/b=5", "/l=0.9"}, Base);
  EXPECT_NE(R.Out.find("Input file \"" + Base + "/data/gone.wav\" does not exist."),
            std::string::npos)
      << R.Out;
}

} // namespace
