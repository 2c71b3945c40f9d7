// How a run of the real ampcon ends when it does not end by itself: killed in the middle of a
// pass by a real signal, and what its input's metadata and links can make of it.
#include "StalledRun.h"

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

struct TKillCase {
  const char* Name;
  bool Automatic;
  int Signal;
  bool Replaces; // an earlier file has the output's name
};

// The case by its name: the test's listing, which names the cases, stays the same from build to
// build (printed as raw bytes, the struct's padding would differ).
void PrintTo(const TKillCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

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

// Killed in the middle of the boost pass, with blocks already written: the output never had a
// name, so the folder is as it was, an earlier file at the name included, and the process still
// ends by the signal that came. SIGKILL, which nothing can catch, leaves the same.
TEST_P(AmpconKilled, InTheBoostPassLeavesTheFolderAsItWas) {
  const TKillCase& Case = GetParam();
  const Bytes Earlier{'k', 'e', 'e', 'p'};
  if (Case.Replaces)
    WriteFile(Dir / "out.wav", Earlier);
  const auto Before = Listing(Dir.Path());
  TStalledRun Run(Args(Case.Automatic), Dir.Path());
  // Past the analysis pass where there is one, then 100 blocks into the boost pass.
  ASSERT_TRUE(Run.ReadPast(PassEnd, Case.Automatic ? 1 : 0));
  ASSERT_TRUE(Run.ReadPast(ProgressLine, (Case.Automatic ? 2400 : 0) + 100));
  ASSERT_TRUE(Run.WaitUntilBlocked());
  EXPECT_EQ(Listing(Dir.Path()), Before) << "the unfinished output has no name";
  Run.Send(Case.Signal);
  const int Status = Run.Wait();
  ASSERT_TRUE(WIFSIGNALED(Status)) << Status;
  EXPECT_EQ(WTERMSIG(Status), Case.Signal);
  EXPECT_EQ(Listing(Dir.Path()), Before);
  if (Case.Replaces) {
    EXPECT_EQ(ReadFile(Dir / "out.wav"), Earlier);
  }
  EXPECT_EQ(ReadFile(Dir / "in.wav"), LongWave(120));
}

INSTANTIATE_TEST_SUITE_P(Signals, AmpconKilled,
                         testing::Values(TKillCase{"ManualSIGINT", false, SIGINT, false},
                                         TKillCase{"ManualSIGTERMReplacing", false, SIGTERM, true},
                                         TKillCase{"ManualSIGHUP", false, SIGHUP, false},
                                         TKillCase{"ManualSIGKILL", false, SIGKILL, false},
                                         TKillCase{"ManualSIGKILLReplacing", false, SIGKILL, true},
                                         TKillCase{"AutomaticSIGINTReplacing", true, SIGINT, true},
                                         TKillCase{"AutomaticSIGTERM", true, SIGTERM, false},
                                         TKillCase{"AutomaticSIGHUPReplacing", true, SIGHUP, true},
                                         TKillCase{"AutomaticSIGPIPE", true, SIGPIPE, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Before the output is created (the analysis pass) there is nothing of this run to remove: a file
// of that name that was there before stays as it was.
TEST(AmpconKilledEarly, InTheAnalysisPassLeavesAnExistingOutputAlone) {
  TempDir Dir;
  WriteFile(Dir / "in.wav", LongWave(120));
  WriteFile(Dir / "out.wav", Bytes{'k', 'e', 'e', 'p'});
  TStalledRun Run({"/i=in.wav", "/o=out.wav", "/a=-6", "/m=-1", "/y"}, Dir.Path());
  ASSERT_TRUE(Run.ReadPast(ProgressLine, 100));
  ASSERT_TRUE(Run.WaitUntilBlocked());
  Run.Send(SIGTERM);
  const int Status = Run.Wait();
  ASSERT_TRUE(WIFSIGNALED(Status));
  EXPECT_EQ(WTERMSIG(Status), SIGTERM);
  EXPECT_EQ(ReadFile(Dir / "out.wav"), (Bytes{'k', 'e', 'e', 'p'}));
}

// With /r=json a run that a signal ends still ends with its JSON line, written by the ending
// handler, and the process still ends by the signal.
TEST(AmpconKilledEarly, TheJsonReportEndsWithTheSignalsErrorLine) {
  TempDir Dir;
  WriteFile(Dir / "in.wav", LongWave(120));
  TStalledRun Run({"/i=in.wav", "/o=out.wav", "/u=-16", "/r=json"}, Dir.Path());
  ASSERT_TRUE(Run.ReadPast(ProgressLine, 100));
  ASSERT_TRUE(Run.WaitUntilBlocked());
  Run.Send(SIGTERM);
  Run.Drain();
  const int Status = Run.Wait();
  ASSERT_TRUE(WIFSIGNALED(Status)) << Status;
  EXPECT_EQ(WTERMSIG(Status), SIGTERM);
  EXPECT_TRUE(Run.Output().ends_with("\r\n{\"error\":\"Ended by signal 15.\"}\r\n"))
      << Run.Output().substr(Run.Output().size() - 200);
  EXPECT_FALSE(std::filesystem::exists(Dir / "out.wav"));
}

// A hang-up that the process was started to ignore (nohup) neither ends the run nor touches the
// output: it finishes complete.
TEST(AmpconKilledEarly, IgnoredHangUpStaysIgnored) {
  TempDir Dir;
  WriteFile(Dir / "in.wav", LongWave(120));
  TStalledRun Run({"/i=in.wav", "/o=out.wav", "/b=5", "/l=0.9"}, Dir.Path(),
                  [] { std::signal(SIGHUP, SIG_IGN); });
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

// A name that ends in a slash names a folder, for ampcon as for the system: nothing is made or
// replaced, a file of that name included. Regression: the slash was dropped, and z.wav made or
// replaced.
TEST(AmpconPaths, TrailingSlashMakesNoFile) {
  for (const bool Exists : {false, true}) {
    TempDir Dir;
    WriteFile(Dir / "in.wav", LongWave(1));
    if (Exists)
      WriteFile(Dir / "z.wav", Bytes{'k', 'e', 'e', 'p'});
    const auto Before = Listing(Dir.Path());
    const RunResult R = RunAmpcon({"/i=in.wav", "/o=z.wav/", "/b=5", "/l=0.9", "/y"}, Dir.Path());
    EXPECT_EQ(R.ExitCode, 1) << Exists;
    EXPECT_TRUE(R.Out.ends_with("*ERROR* - File I/O error writing RIFF header.\r\n\r\n"))
        << Exists << R.Out;
    EXPECT_EQ(Listing(Dir.Path()), Before) << Exists;
    if (Exists) {
      EXPECT_EQ(ReadFile(Dir / "z.wav"), (Bytes{'k', 'e', 'e', 'p'}));
    }
  }
}

// A working folder deeper than PATH_MAX: relative paths are opened from it, as the system opens
// them, and never by an absolute name too long to open. Regression: the input "did not exist".
TEST(AmpconPaths, WorkingFolderDeeperThanPathMax) {
  TempDir Dir;
  const std::string Part(250, 'd');
  constexpr int Depth = 20; // 5000 bytes and more below Dir
  std::vector<ampliva::test::UniqueFd> Folders;
  Folders.emplace_back(::open(Dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (int I = 0; I < Depth; ++I) {
    ASSERT_EQ(::mkdirat(Folders.back().Get(), Part.c_str(), 0755), 0);
    Folders.emplace_back(
        ::openat(Folders.back().Get(), Part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(Folders.back().Get(), 0);
  }
  const int Deep = Folders.back().Get();
  const Bytes Input = LongWave(1);
  {
    const ampliva::test::UniqueFd In(
        ::openat(Deep, "in.wav", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    ASSERT_EQ(::write(In.Get(), Input.data(), Input.size()), static_cast<ssize_t>(Input.size()));
  }
  const RunResult R =
      RunAmpcon({"/i=in.wav", "/o=out.wav", "/b=5", "/l=0.9"}, Dir.Path(), "", "C", -1, -1, [&] {
        for (int I = 0; I < Depth; ++I)
          if (::chdir(Part.c_str()) != 0)
            ::_exit(124);
      });
  EXPECT_EQ(R.ExitCode, 0) << R.Out.substr(R.Out.size() > 300 ? R.Out.size() - 300 : 0);
  struct stat Out {};
  EXPECT_EQ(::fstatat(Deep, "out.wav", &Out, 0), 0);
  EXPECT_EQ(Out.st_size, static_cast<off_t>(Input.size()));
  // The folders go from the deepest up: a path to them is too long for the usual removal.
  ::unlinkat(Deep, "in.wav", 0);
  ::unlinkat(Deep, "out.wav", 0);
  for (int I = Depth - 1; I >= 0; --I)
    ::unlinkat(Folders[static_cast<std::size_t>(I)].Get(), Part.c_str(), AT_REMOVEDIR);
}

} // namespace
