// Folder runs in shared folders, with the real ampcon run as a user who is not root: another
// user's link or FIFO is never followed or opened on the way in or out, the output folder is made
// and held by descriptor, and no output is ever an input of the set.
#include "StalledRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ampcontest;
using namespace wavebytes;

namespace {

namespace fs = std::filesystem;

const Bytes Earlier{'k', 'e', 'e', 'p'};

bool Has(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

// Folders like /tmp (root's, sticky, everyone may write) beside folders of the user who runs
// ampcon (a uid without an account); nobody plants links and FIFOs in the shared ones.
class AmpconFolderSafety : public testing::Test {
protected:
  static constexpr uid_t Runner = 47011;

  void SetUp() override {
    const passwd* Nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || Nobody == nullptr)
      GTEST_SKIP() << "runs as root, with a user nobody";
    Other = Nobody->pw_uid;
    ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
  }
  void Shared(const std::string& Name) {
    fs::create_directory(Dir / Name);
    ASSERT_EQ(::chmod((Dir / Name).c_str(), 01777), 0);
  }
  // A folder or file of Owner with Mode.
  void Own(const std::string& Name, uid_t Owner, mode_t Mode, const Bytes* Content = nullptr) {
    if (Content)
      WriteFile(Dir / Name, *Content);
    else
      fs::create_directories(Dir / Name);
    ASSERT_EQ(::lchown((Dir / Name).c_str(), Owner, Owner), 0);
    ASSERT_EQ(::chmod((Dir / Name).c_str(), Mode), 0);
  }
  void Link(const std::string& Name, const std::string& Target, uid_t Owner) {
    fs::create_symlink(Target, Dir / Name);
    ASSERT_EQ(::lchown((Dir / Name).c_str(), Owner, Owner), 0);
  }
  void Fifo(const std::string& Name, uid_t Owner) {
    ASSERT_EQ(::mkfifo((Dir / Name).c_str(), 0666), 0);
    ASSERT_EQ(::chown((Dir / Name).c_str(), Owner, Owner), 0);
  }
  RunResult Run(const std::vector<std::string>& Args, uid_t User = Runner) {
    return RunAmpcon(Args, Dir.Path(), "", "C", -1, -1, As(User, 60));
  }

  TempDir Dir;
  uid_t Other = 0;
};

const std::string ForeignLink = "a link of another user in a shared folder: not followed";

// Another user's link in a shared input folder, to the runner's private recording, is not read:
// its row says why, and nothing of the recording reaches the output folder. The runner's own link
// there leads on. A single run does not follow it either. Regression: the private recording was
// written, readable by everyone, to the output folder.
TEST_F(AmpconFolderSafety, AnotherUsersLinkInTheInputFolderIsNotRead) {
  const Bytes Secret = LongWave(1);
  Own("private", Runner, 0700);
  Own("private/secret.wav", Runner, 0600, &Secret);
  Own("pub", Runner, 0755);
  Shared("shared");
  Own("shared/own.wav", Runner, 0644, &Secret);
  Link("shared/zz.wav", "../private/secret.wav", Other);
  Link("shared/mine.wav", "../private/secret.wav", Runner);

  const RunResult R = Run({"/f=shared", "/o=pub/out", "/b=2", "/l=0.9"});
  EXPECT_EQ(R.ExitCode, 0) << R.Out;
  EXPECT_EQ(Listing(Dir / "pub/out"), (std::vector<std::string>{"mine.wav", "own.wav"}));
  EXPECT_TRUE(Has(R.Out, "skipped: " + ForeignLink)) << R.Out;
  EXPECT_TRUE(Has(R.Out, "2 of 2 files done, 0 failed, 1 skipped.")) << R.Out;

  const RunResult Single = Run({"/i=shared/zz.wav", "/o=pub/zz.wav", "/b=2", "/l=0.9"});
  EXPECT_EQ(Single.ExitCode, 1);
  EXPECT_TRUE(Has(Single.Out, "*ERROR* - Input file \"" + Dir / "shared/zz.wav" +
                                  "\" is a symbolic link of another user in a shared folder: not "
                                  "followed."))
      << Single.Out;
  EXPECT_FALSE(fs::exists(Dir / "pub/zz.wav"));
}

// A FIFO at an output name fails its file with the reason, and the others go on: no stream to
// another user's reader, and no wait without end for a reader that never comes, in a shared
// folder or the runner's own. A single run does not open another user's FIFO in a shared folder.
// Regression: the recording streamed into the other user's FIFO; without a reader the run hung.
TEST_F(AmpconFolderSafety, AFifoAtAnOutputNameFailsItsFileWithoutWaiting) {
  const Bytes Wave = LongWave(1);
  Own("mine", Runner, 0755);
  for (const char* Name : {"mine/a.wav", "mine/b.wav", "mine/c.wav"})
    Own(Name, Runner, 0644, &Wave);
  Shared("shared");
  Fifo("shared/b.wav", Other);
  Own("private", Runner, 0700);
  Fifo("private/b.wav", Runner);
  for (const char* Out : {"shared", "private"}) {
    SCOPED_TRACE(Out);
    const RunResult R = Run({"/f=mine", std::string("/o=") + Out, "/b=2", "/l=0.9", "/y"});
    EXPECT_EQ(R.ExitCode, 1) << R.Out;
    EXPECT_TRUE(Has(R.Out, "*ERROR* - b.wav: Output file \"b.wav\" is a FIFO, socket or device: "
                           "a folder run writes none."))
        << R.Out;
    EXPECT_TRUE(Has(R.Out, "2 of 3 files done, 1 failed.")) << R.Out;
    EXPECT_EQ(Listing(Dir / Out), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    EXPECT_TRUE(fs::is_fifo(Dir / (std::string(Out) + "/b.wav")));
  }
  const RunResult Single = Run({"/i=mine/a.wav", "/o=shared/b.wav", "/b=2", "/l=0.9", "/y"});
  EXPECT_EQ(Single.ExitCode, 1) << Single.Out;
  EXPECT_TRUE(Has(Single.Out, "*ERROR* - Output file \"shared/b.wav\" is a FIFO, socket or device "
                              "of another user in a shared folder: not opened."))
      << Single.Out;
}

// An output folder behind another user's link in a shared folder is not made, with or without
// ".." after the link, and the error names the folder as given, never where the link leads.
// Regression: the folder was made where the link led, and the error showed that place.
TEST_F(AmpconFolderSafety, NoOutputFolderIsMadeBehindAnotherUsersLink) {
  const Bytes Wave = LongWave(1);
  Own("in", 0, 0755);
  Own("in/a.wav", 0, 0644, &Wave);
  Own("mine", Runner, 0755);
  Own("mine/sub", Runner, 0755);
  Shared("shared");
  Link("shared/dl", "../mine/sub", Other);
  for (const char* Out : {"shared/dl/newdir", "shared/dl/../newdir"}) {
    SCOPED_TRACE(Out);
    const RunResult R = Run({"/f=in", std::string("/o=") + Out, "/b=2", "/l=0.9"});
    EXPECT_EQ(R.ExitCode, 1) << R.Out;
    EXPECT_TRUE(Has(R.Out, "*ERROR* - Output folder \"" + std::string(Out) + "\": \"" +
                               Dir / "shared/dl" + "\" is a symbolic link of another user"))
        << R.Out;
    EXPECT_FALSE(Has(R.Out, "mine")) << R.Out;
    EXPECT_EQ(Listing(Dir / "mine"), std::vector<std::string>{"sub"});
    EXPECT_TRUE(Listing(Dir / "mine/sub").empty());
  }
}

// No output is an input of the set, through a link of the runner's own or a hard link: that file
// fails with its reason, the input stays as it was, and the others are built from their own
// inputs. Regression: out/a.wav, a link to in/b.wav, let a's output replace in/b.wav, and b's
// output was built from it.
TEST(AmpconFolderInputs, NoOutputIsAnInputOfTheSet) {
  TempDir Dir;
  fs::create_directories(Dir / "in");
  fs::create_directories(Dir / "out");
  WriteFile(Dir / "in/a.wav", LongWave(1));
  WriteFile(Dir / "in/b.wav", LongWave(2));
  WriteFile(Dir / "in/c.wav", LongWave(3));
  fs::create_symlink("../in/b.wav", Dir / "out/a.wav");
  fs::create_hard_link(Dir / "in/c.wav", Dir / "out/c.wav");
  const Bytes B = ReadFile(Dir / "in/b.wav"), C = ReadFile(Dir / "in/c.wav");
  ASSERT_EQ(RunAmpcon({"/i=in/b.wav", "/o=b-alone.wav", "/b=2", "/l=0.9"}, Dir.Path()).ExitCode, 0);

  const RunResult R = RunAmpcon({"/f=in", "/o=out", "/b=2", "/l=0.9", "/y"}, Dir.Path());
  EXPECT_EQ(R.ExitCode, 1) << R.Out;
  EXPECT_TRUE(Has(R.Out, "*ERROR* - a.wav: Output file = input file = \"in/b.wav\"")) << R.Out;
  EXPECT_TRUE(Has(R.Out, "*ERROR* - c.wav: Output file = input file = \"in/c.wav\"")) << R.Out;
  EXPECT_TRUE(Has(R.Out, "1 of 3 files done, 2 failed.")) << R.Out;
  EXPECT_EQ(ReadFile(Dir / "in/b.wav"), B);
  EXPECT_EQ(ReadFile(Dir / "in/c.wav"), C);
  EXPECT_TRUE(fs::is_symlink(Dir / "out/a.wav"));
  EXPECT_EQ(ReadFile(Dir / "out/b.wav"), ReadFile(Dir / "b-alone.wav"));
}

// The output folder is held from its walk to the set's end: swapped for a link while the run
// waits at its question, it changes nothing, and the files land in the folder that was walked.
// Regression: the files went, by the path, to wherever the link led.
TEST(AmpconFolderInputs, TheOutputFolderIsHeldThroughTheSet) {
  TempDir Dir;
  fs::create_directories(Dir / "in");
  fs::create_directories(Dir / "out");
  fs::create_directories(Dir / "elsewhere");
  for (const char* Name : {"a.wav", "b.wav"}) {
    WriteFile(Dir / (std::string("in/") + Name), LongWave(1));
    WriteFile(Dir / (std::string("elsewhere/") + Name), Earlier);
  }
  WriteFile(Dir / "out/a.wav", Earlier);

  ampliva::test::Pipe In = ampliva::test::MakePipe(), Out = ampliva::test::MakePipe();
  const pid_t Child = ampliva::test::StartChild(
      [&] {
        ::dup2(In.Read.Get(), STDIN_FILENO);
        ::dup2(Out.Write.Get(), STDOUT_FILENO);
        In.Write.Reset();
        Out.Read.Reset();
      },
      [&] {
        if (::chdir(Dir.Path().c_str()) != 0)
          return 126;
        ExecAmpcon({"/f=in", "/o=out", "/b=2", "/l=0.9"});
        return 127;
      },
      60);
  In.Read.Reset();
  Out.Write.Reset();
  std::string Printed;
  ASSERT_TRUE(ampliva::test::ReadUntil(Out.Read.Get(), "overwrite? [Y/N]: ", Printed)) << Printed;
  fs::rename(Dir / "out", Dir / "walked");
  fs::create_directory_symlink("elsewhere", Dir / "out");
  ampliva::test::WriteAll(In.Write.Get(), "y");
  Printed += ampliva::test::ReadAll(Out.Read.Get());
  const int Status = ampliva::test::WaitChild(Child);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status << Printed;
  for (const char* Name : {"a.wav", "b.wav"}) {
    EXPECT_EQ(ReadFile(Dir / (std::string("elsewhere/") + Name)), Earlier) << Name;
    EXPECT_EQ(ReadFile(Dir / (std::string("walked/") + Name)).size(),
              ReadFile(Dir / (std::string("in/") + Name)).size())
        << Name;
  }
}

} // namespace
