// Whole or nothing, with the real ampcon: a run that does not finish never costs the user the
// file at the output's name, and never leaves a file whose header claims audio it lacks.
#include "Namespaces.h"
#include "StalledRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ampcontest;
using namespace wavebytes;

namespace {

namespace fs = std::filesystem;

const Bytes Earlier{'k', 'e', 'e', 'p'};
const std::string Overflow = "*ERROR* - Floating point overflow\r\n\r\n";

// Mono float at 8000 Hz, Seconds long, with a sample that the boost overflows a tenth of a second
// before the end: the run fails after almost every block has been written.
Bytes LateOverflow(int Seconds) {
  std::vector<float> Samples(static_cast<std::size_t>(Seconds) * 8000, 0.25f);
  Samples[Samples.size() - 800] = 3e38f;
  return SimpleWave(PlainFmt(3, 32, 32, 1, 8000), FloatSamples(Samples));
}

const std::vector<std::string> Manual{"/b=5", "/l=0.9", "/y"};

// The end of a run's output, for failure messages: the progress lines before it are many.
std::string Tail(const std::string& Out) {
  return Out.substr(Out.size() > 160 ? Out.size() - 160 : 0);
}

std::vector<std::string> Job(const std::string& In, const std::string& Out,
                             const std::vector<std::string>& Mode = Manual) {
  std::vector<std::string> Args{"/i=" + In, "/o=" + Out};
  Args.insert(Args.end(), Mode.begin(), Mode.end());
  return Args;
}

// A failure near the end of the boost pass, through each kind of name: the folders hold what
// they held, the earlier file its bytes, a symbolic link its target.
TEST(AmpconWholeOrNothing, FailureNearTheEndKeepsTheEarlierFile) {
  struct Case {
    const char* Name;
    const char* Output;
    bool Earlier;
  } const Cases[] = {{"new name", "out.wav", false},
                     {"replacement", "out.wav", true},
                     {"through a symbolic link", "link.wav", true}};
  for (const Case& C : Cases) {
    TempDir Dir;
    WriteFile(Dir / "in.wav", LateOverflow(10));
    fs::create_directory(Dir / "takes");
    fs::create_symlink("takes/take.wav", Dir / "link.wav");
    if (C.Earlier) {
      WriteFile(Dir / "out.wav", Earlier);
      WriteFile(Dir / "takes/take.wav", Earlier);
    }
    const auto Before = Listing(Dir.Path()), BeforeTakes = Listing(Dir / "takes");
    const RunResult R = RunAmpcon(Job("in.wav", C.Output), Dir.Path());
    EXPECT_EQ(R.ExitCode, 1) << C.Name;
    EXPECT_TRUE(R.Out.ends_with("% - " + Overflow)) << C.Name << Tail(R.Out);
    EXPECT_EQ(Listing(Dir.Path()), Before) << C.Name;
    EXPECT_EQ(Listing(Dir / "takes"), BeforeTakes) << C.Name;
    EXPECT_TRUE(fs::is_symlink(Dir / "link.wav")) << C.Name;
    if (C.Earlier) {
      EXPECT_EQ(ReadFile(Dir / "out.wav"), Earlier) << C.Name;
      EXPECT_EQ(ReadFile(Dir / "takes/take.wav"), Earlier) << C.Name;
    }
  }
}

// A tmpfs of Size bytes mounted on Dir for the test's life, where the test may mount (as root).
class TSmallDisk {
public:
  TSmallDisk(const std::string& Dir, const char* Size) : Dir_(Dir) {
    fs::create_directory(Dir);
    Mounted_ = ::mount("tmpfs", Dir.c_str(), "tmpfs", 0, Size) == 0;
  }
  ~TSmallDisk() {
    if (Mounted_)
      ::umount2(Dir_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return Mounted_; }

private:
  std::string Dir_;
  bool Mounted_ = false;
};

// Out of space while replacing: a file size limit (anywhere), and a full small disk (where the
// test may mount one). The earlier file keeps its bytes and nothing else stays.
TEST(AmpconWholeOrNothing, RunningOutOfSpaceKeepsTheEarlierFile) {
  TempDir Dir;
  WriteFile(Dir / "in.wav", LongWave(30));
  const std::string Failed = "*ERROR* - File I/O error writing integer wave data block.\r\n\r\n";

  WriteFile(Dir / "out.wav", Earlier);
  RunResult R = RunAmpcon(Job("in.wav", "out.wav"), Dir.Path(), "", "C", 100000);
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_TRUE(R.Out.ends_with(Failed)) << Tail(R.Out);
  EXPECT_EQ(Listing(Dir.Path()), (std::vector<std::string>{"in.wav", "out.wav"}));
  EXPECT_EQ(ReadFile(Dir / "out.wav"), Earlier);

  const TSmallDisk Disk(Dir / "small", "size=256k");
  if (!Disk.Mounted())
    GTEST_SKIP() << "no tmpfs can be mounted here; the file size limit stood in for it";
  WriteFile(Dir / "small/out.wav", Earlier);
  R = RunAmpcon(Job("in.wav", "small/out.wav"), Dir.Path());
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_TRUE(R.Out.ends_with(Failed)) << Tail(R.Out);
  EXPECT_EQ(Listing(Dir / "small"), std::vector<std::string>{"out.wav"});
  EXPECT_EQ(ReadFile(Dir / "small/out.wav"), Earlier);
}

// An input cut short while a pass reads it fails with a line that names it, and the output never
// takes its name. Regression: the boost pass ended as if the input were done, with exit code 0
// and a header that declared the frames that never came.
TEST(AmpconWholeOrNothing, InputThatShrinksUnderTheRunFails) {
  for (const bool Automatic : {false, true}) {
    TempDir Dir;
    WriteFile(Dir / "in.wav", LongWave(120));
    TStalledRun Run(
        Job("in.wav", "out.wav", Automatic ? std::vector<std::string>{"/a=-6", "/m=-1"} : Manual),
        Dir.Path());
    ASSERT_TRUE(Run.ReadPast(ProgressLine, 100)); // 5 s into the first pass
    ASSERT_TRUE(Run.WaitUntilBlocked());
    ASSERT_EQ(::truncate((Dir / "in.wav").c_str(), 44 + 10 * 8000 * 2), 0);
    Run.Drain();
    const int Status = Run.Wait();
    ASSERT_TRUE(WIFEXITED(Status)) << Status;
    EXPECT_EQ(WEXITSTATUS(Status), 1) << Automatic;
    EXPECT_TRUE(Run.Output().ends_with("*ERROR* - Input file \"" + Dir.Path() +
                                       "/in.wav\" ended early.\r\n\r\n"))
        << Automatic << Tail(Run.Output());
    EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{"in.wav"}) << Automatic;
  }
}

// Two runs on one name, one of them paused midway while the other finishes: the name ends with
// one whole output, that of the run that finished last. Regression: the two wrote into one file
// and left a splice of both under a sound-looking header.
TEST(AmpconWholeOrNothing, TwoRunsOnOneNameLeaveOneWholeOutput) {
  TempDir Dir;
  WriteFile(Dir / "in.wav", LongWave(60));
  const std::vector<std::string> Soft{"/b=2", "/l=0.9", "/y"};
  ASSERT_EQ(RunAmpcon(Job("in.wav", "loud.wav"), Dir.Path()).ExitCode, 0);
  ASSERT_EQ(RunAmpcon(Job("in.wav", "soft.wav", Soft), Dir.Path()).ExitCode, 0);

  TStalledRun Paused(Job("in.wav", "out.wav"), Dir.Path());
  ASSERT_TRUE(Paused.ReadPast(ProgressLine, 400));
  ASSERT_TRUE(Paused.WaitUntilBlocked());
  EXPECT_EQ(RunAmpcon(Job("in.wav", "out.wav", Soft), Dir.Path()).ExitCode, 0);
  EXPECT_EQ(ReadFile(Dir / "out.wav"), ReadFile(Dir / "soft.wav"));
  Paused.Drain();
  const int Status = Paused.Wait();
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
  EXPECT_EQ(ReadFile(Dir / "out.wav"), ReadFile(Dir / "loud.wav"));
  EXPECT_EQ(Listing(Dir.Path()),
            (std::vector<std::string>{"in.wav", "loud.wav", "out.wav", "soft.wav"}));
}

// A FIFO or device at the name is written as it is: the FIFO's reader gets the whole stream, the
// same bytes as a file's.
TEST(AmpconWholeOrNothing, FifoReaderGetsTheWholeStream) {
  TempDir Dir;
  WriteFile(Dir / "in.wav", LongWave(3));
  ASSERT_EQ(RunAmpcon(Job("in.wav", "file.wav"), Dir.Path()).ExitCode, 0);
  ASSERT_EQ(::mkfifo((Dir / "pipe.wav").c_str(), 0600), 0);
  Bytes Streamed;
  std::thread Reader([&] { Streamed = ReadFile(Dir / "pipe.wav"); });
  const RunResult R = RunAmpcon(Job("in.wav", "pipe.wav"), Dir.Path());
  Reader.join();
  EXPECT_EQ(R.ExitCode, 0) << Tail(R.Out);
  EXPECT_EQ(Streamed, ReadFile(Dir / "file.wav"));
  EXPECT_EQ(RunAmpcon(Job("in.wav", "/dev/null"), Dir.Path()).ExitCode, 0);
}

// An output named by its descriptor (/dev/fd/N, /proc/self/fd/N) is the file the descriptor
// holds: a pipe's or a socket's reader gets the stream, the same bytes as a file's, and a regular
// file, even one deleted, is written itself. Regression: onto a pipe the run failed with exit
// code 1, and a deleted file's descriptor made a new file named "g.wav (deleted)".
TEST(AmpconWholeOrNothing, OutputNamedByItsDescriptor) {
  TempDir Dir;
  WriteFile(Dir / "in.wav", LongWave(3));
  ASSERT_EQ(RunAmpcon(Job("in.wav", "file.wav"), Dir.Path()).ExitCode, 0);
  const Bytes Expected = ReadFile(Dir / "file.wav");
  enum TKind { Pipe, Socket, DeletedFile };
  const struct Case {
    const char* Name;
    TKind Kind;
    const char* Output;
  } Cases[] = {{"pipe", Pipe, "/dev/fd/3"},
               {"socket", Socket, "/proc/self/fd/3"},
               {"deleted file", DeletedFile, "/dev/fd/3"}};
  for (const Case& C : Cases) {
    int Ends[2] = {-1, -1}; // read, write; close-on-exec: ampcon gets the writer as 3 alone
    if (C.Kind == Pipe) {
      ASSERT_EQ(::pipe2(Ends, O_CLOEXEC), 0);
    } else if (C.Kind == Socket) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends), 0);
    } else {
      Ends[1] = ::open((Dir / "g.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      Ends[0] = ::open((Dir / "g.wav").c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::unlink((Dir / "g.wav").c_str()), 0);
    }
    ampliva::test::UniqueFd Reader(Ends[0]), Writer(Ends[1]);
    Bytes Got;
    std::thread Drain;
    if (C.Kind != DeletedFile)
      Drain = std::thread([&] {
        const std::string All = ampliva::test::ReadAll(Reader.Get());
        Got.assign(All.begin(), All.end());
      });
    const RunResult R = RunAmpcon(Job("in.wav", C.Output), Dir.Path(), "", "C", -1, -1, [&] {
      // dup2 onto itself would keep the close-on-exec flag.
      if (Writer.Get() == 3 ? ::fcntl(3, F_SETFD, 0) != 0 : ::dup2(Writer.Get(), 3) != 3)
        ::_exit(124);
    });
    Writer.Reset(); // the reader's end of input
    if (Drain.joinable()) {
      Drain.join();
    } else {
      Got.resize(Expected.size() + 1);
      Got.resize(static_cast<std::size_t>(
          std::max<ssize_t>(::pread(Reader.Get(), Got.data(), Got.size(), 0), 0)));
    }
    EXPECT_EQ(R.ExitCode, 0) << C.Name << Tail(R.Out);
    EXPECT_EQ(Got, Expected) << C.Name;
    EXPECT_EQ(Listing(Dir.Path()), (std::vector<std::string>{"file.wav", "in.wav"})) << C.Name;
  }
}

// A FIFO without a reader keeps the run waiting in its open, where Ctrl+C still ends it (a stream
// has nothing to undo).
TEST(AmpconWholeOrNothing, FifoWithoutReaderStillEndsByCtrlC) {
  TempDir Dir;
  WriteFile(Dir / "in.wav", LongWave(1));
  ASSERT_EQ(::mkfifo((Dir / "pipe.wav").c_str(), 0600), 0);
  TStalledRun Run(Job("in.wav", "pipe.wav"), Dir.Path());
  ASSERT_TRUE(Run.WaitUntilInCall(SYS_openat));
  Run.Send(SIGINT);
  const std::optional<int> Status = Run.WaitAtMost(std::chrono::seconds(5));
  ASSERT_TRUE(Status.has_value()) << "Ctrl+C did not end a run waiting for the FIFO's reader";
  ASSERT_TRUE(WIFSIGNALED(*Status)) << *Status;
  EXPECT_EQ(WTERMSIG(*Status), SIGINT);
}

// --- a file system without unnamed files: the hidden temporary ----------------------------------

void WithoutUnnamedFiles() {
  ::setenv("LD_PRELOAD", NO_UNNAMED_FILES, 1);
  // Under AddressSanitizer the seam is loaded before the sanitizer's runtime.
  ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=1", 1);
}

// A finished run writes the same bytes by the hidden temporary, and leaves nothing but its
// output; a failed one leaves the folder as it was.
TEST(AmpconWholeOrNothing, HiddenTemporaryWhereNoUnnamedFileCanBeMade) {
  TempDir Dir;
  WriteFile(Dir / "in.wav", LongWave(3));
  WriteFile(Dir / "late.wav", LateOverflow(3));
  ASSERT_EQ(RunAmpcon(Job("in.wav", "usual.wav"), Dir.Path()).ExitCode, 0);
  WriteFile(Dir / "out.wav", Earlier);
  const auto Before = Listing(Dir.Path());

  RunResult R =
      RunAmpcon(Job("late.wav", "out.wav"), Dir.Path(), "", "C", -1, -1, WithoutUnnamedFiles);
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_TRUE(R.Out.ends_with(Overflow)) << Tail(R.Out);
  EXPECT_EQ(Listing(Dir.Path()), Before);
  EXPECT_EQ(ReadFile(Dir / "out.wav"), Earlier);

  R = RunAmpcon(Job("in.wav", "out.wav"), Dir.Path(), "", "C", -1, -1, WithoutUnnamedFiles);
  EXPECT_EQ(R.ExitCode, 0) << Tail(R.Out);
  EXPECT_EQ(ReadFile(Dir / "out.wav"), ReadFile(Dir / "usual.wav"));
  EXPECT_EQ(Listing(Dir.Path()), Before);
}

// Killed while the hidden temporary is written: a signal that can be caught removes it; SIGKILL
// leaves it (nothing runs then), but the name keeps the earlier file either way.
TEST(AmpconWholeOrNothing, HiddenTemporaryOfAKilledRun) {
  for (const int Signal : {SIGTERM, SIGKILL}) {
    TempDir Dir;
    WriteFile(Dir / "in.wav", LongWave(120));
    WriteFile(Dir / "out.wav", Earlier);
    const auto Before = Listing(Dir.Path());
    TStalledRun Run(Job("in.wav", "out.wav"), Dir.Path(), WithoutUnnamedFiles);
    ASSERT_TRUE(Run.ReadPast(ProgressLine, 100));
    ASSERT_TRUE(Run.WaitUntilBlocked());
    const auto During = Listing(Dir.Path());
    ASSERT_EQ(During.size(), 3u);
    EXPECT_TRUE(During[0].starts_with(".out.wav.ampcon-")) << During[0];
    Run.Send(Signal);
    const int Status = Run.Wait();
    ASSERT_TRUE(WIFSIGNALED(Status));
    EXPECT_EQ(WTERMSIG(Status), Signal);
    EXPECT_EQ(Listing(Dir.Path()), Signal == SIGKILL ? During : Before) << Signal;
    EXPECT_EQ(ReadFile(Dir / "out.wav"), Earlier) << Signal;
  }
}

// --- no /proc (a mount namespace, a chroot): the unnamed file linked by its descriptor ----------

void WithoutProc() {
  ::setenv("LD_PRELOAD", NO_PROC_FD, 1);
  ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=1", 1);
}

// Where the process may link a file by its descriptor (root), a run without /proc still writes
// an unnamed file: nothing beside the name while it runs, nothing after SIGKILL, and the same
// bytes when it finishes.
TEST(AmpconWholeOrNothing, WithoutProcTheOutputStaysUnnamed) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "linking by descriptor needs CAP_DAC_READ_SEARCH";
  TempDir Dir;
  WriteFile(Dir / "in.wav", LongWave(120));
  WriteFile(Dir / "short.wav", LongWave(3));
  ASSERT_EQ(RunAmpcon(Job("short.wav", "usual.wav"), Dir.Path()).ExitCode, 0);
  const RunResult R =
      RunAmpcon(Job("short.wav", "unnamed.wav"), Dir.Path(), "", "C", -1, -1, WithoutProc);
  ASSERT_EQ(R.ExitCode, 0) << Tail(R.Out);
  EXPECT_EQ(ReadFile(Dir / "unnamed.wav"), ReadFile(Dir / "usual.wav"));

  WriteFile(Dir / "out.wav", Earlier);
  const auto Before = Listing(Dir.Path());
  TStalledRun Run(Job("in.wav", "out.wav"), Dir.Path(), WithoutProc);
  ASSERT_TRUE(Run.ReadPast(ProgressLine, 100));
  ASSERT_TRUE(Run.WaitUntilBlocked());
  EXPECT_EQ(Listing(Dir.Path()), Before);
  Run.Send(SIGKILL);
  Run.Wait();
  EXPECT_EQ(Listing(Dir.Path()), Before);
  EXPECT_EQ(ReadFile(Dir / "out.wav"), Earlier);
}

// A signal that comes while a failed run removes its hidden temporary still ends the process, and
// the temporary is gone. Regression: the signal's own undo was disarmed before the removal, so
// the process ended in between and left the temporary beside the name.
TEST(AmpconWholeOrNothing, SignalWhileAFailedRunIsUndone) {
  TempDir Dir;
  WriteFile(Dir / "late.wav", LateOverflow(3));
  WriteFile(Dir / "out.wav", Earlier);
  const auto Before = Listing(Dir.Path());
  const RunResult R = RunAmpcon(Job("late.wav", "out.wav"), Dir.Path(), "", "C", -1, -1, [] {
    WithoutUnnamedFiles();
    ::setenv("LD_PRELOAD", NO_UNNAMED_FILES " " SIGNAL_IN_UNDO, 1);
  });
  EXPECT_EQ(R.ExitCode, -1) << "ended by the signal" << Tail(R.Out);
  EXPECT_EQ(Listing(Dir.Path()), Before);
  EXPECT_EQ(ReadFile(Dir / "out.wav"), Earlier);
}

// --- ampcon as PID 1 (a container started without an init) --------------------------------------

// The init of a PID namespace is not ended by a signal at its default action, not even by one it
// sends itself: ended by SIGTERM, the run undoes its output and ends with 128 + 15, and never goes
// on. Regression: the run went on after its undo; in place it finished with exit code 0 over a
// zeroed start, through a hidden temporary it failed naming the temporary that was gone.
TEST(AmpconAsInit, SigTermEndsTheRun) {
  const passwd* Nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || Nobody == nullptr)
    GTEST_SKIP() << "a PID namespace needs root (CAP_SYS_ADMIN), and in place a user nobody";
  for (const bool InPlace : {false, true}) {
    TempDir Dir;
    ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
    WriteFile(Dir / "in.wav", LongWave(120));
    WriteFile(Dir / "out.wav", Earlier);
    if (InPlace) {
      ASSERT_EQ(::chown((Dir / "out.wav").c_str(), Nobody->pw_uid, Nobody->pw_gid), 0);
    }
    const auto Before = Listing(Dir.Path());
    TStalledRun Run(Job("in.wav", "out.wav"), Dir.Path(), [&] {
      if (!InPlace)
        WithoutUnnamedFiles(); // the hidden temporary
      InNewPidNamespace();
      if (InPlace && (::setgroups(0, nullptr) != 0 || ::setgid(Nobody->pw_gid) != 0 ||
                      ::setuid(Nobody->pw_uid) != 0))
        ::_exit(125);
    });
    ASSERT_TRUE(Run.ReadPast(ProgressLine, 100)) << InPlace << Tail(Run.Output());
    Run.Send(SIGTERM);
    Run.Drain();
    const int Status = Run.Wait();
    if (WIFEXITED(Status) && WEXITSTATUS(Status) == NoNamespace)
      GTEST_SKIP() << "no PID namespace can be made here";
    ASSERT_TRUE(WIFEXITED(Status)) << InPlace << " " << Status;
    EXPECT_EQ(WEXITSTATUS(Status), 128 + SIGTERM) << InPlace << Tail(Run.Output());
    EXPECT_EQ(Run.Output().find("*ERROR*"), std::string::npos) << InPlace << Tail(Run.Output());
    EXPECT_EQ(Run.Output().find(PassEnd), std::string::npos) << InPlace;
    EXPECT_EQ(Listing(Dir.Path()), Before) << InPlace;
    EXPECT_EQ(ReadFile(Dir / "out.wav"), InPlace ? Bytes{} : Earlier) << InPlace;
  }
}

// --- in place: a folder that lets its user write the named file but create nothing beside it ---

// Runs ampcon as the user nobody (from root), in a folder of root's where nobody may write only
// the named file: the one case written in place. A finished run writes that file; a failed or
// killed one empties it, so that no header claims audio it lacks.
class AmpconInPlace : public testing::Test {
protected:
  void SetUp() override {
    const passwd* Nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || Nobody == nullptr)
      GTEST_SKIP() << "runs as root, with a user nobody";
    Uid = Nobody->pw_uid;
    Gid = Nobody->pw_gid;
    ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
    WriteFile(Dir / "in.wav", LongWave(120));
    WriteFile(Dir / "late.wav", LateOverflow(10));
    WriteFile(Dir / "out.wav", Earlier);
    ASSERT_EQ(::chown((Dir / "out.wav").c_str(), Uid, Gid), 0);
    ASSERT_EQ(::stat((Dir / "out.wav").c_str(), &Named), 0);
  }
  std::function<void()> AsNobody() const {
    return [Uid = Uid, Gid = Gid] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(Gid) != 0 || ::setuid(Uid) != 0)
        ::_exit(125);
    };
  }
  // The named file is the one written: the same inode, the folder as it was.
  void ExpectWrittenInPlace() {
    struct stat Now {};
    ASSERT_EQ(::stat((Dir / "out.wav").c_str(), &Now), 0);
    EXPECT_EQ(Now.st_ino, Named.st_ino);
    EXPECT_EQ(Listing(Dir.Path()), (std::vector<std::string>{"in.wav", "late.wav", "out.wav"}));
  }

  TempDir Dir;
  uid_t Uid = 0;
  gid_t Gid = 0;
  struct stat Named {};
};

TEST_F(AmpconInPlace, FinishedRunWritesTheNamedFile) {
  RunResult R = RunAmpcon(Job("in.wav", "out.wav"), Dir.Path(), "", "C", -1, -1, AsNobody());
  EXPECT_EQ(R.ExitCode, 0) << Tail(R.Out);
  ExpectWrittenInPlace();
  EXPECT_EQ(ReadFile(Dir / "out.wav").size(), 44u + 120u * 8000u * 2u);
}

TEST_F(AmpconInPlace, FailedOrKilledRunEmptiesTheNamedFile) {
  RunResult R = RunAmpcon(Job("late.wav", "out.wav"), Dir.Path(), "", "C", -1, -1, AsNobody());
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_TRUE(R.Out.ends_with(Overflow)) << Tail(R.Out);
  ExpectWrittenInPlace();
  EXPECT_EQ(ReadFile(Dir / "out.wav").size(), 0u);

  WriteFile(Dir / "out.wav", Earlier);
  TStalledRun Run(Job("in.wav", "out.wav"), Dir.Path(), AsNobody());
  ASSERT_TRUE(Run.ReadPast(ProgressLine, 100));
  ASSERT_TRUE(Run.WaitUntilBlocked());
  EXPECT_GT(ReadFile(Dir / "out.wav").size(), 44u) << "blocks written in place";
  Run.Send(SIGTERM);
  const int Status = Run.Wait();
  ASSERT_TRUE(WIFSIGNALED(Status));
  ExpectWrittenInPlace();
  EXPECT_EQ(ReadFile(Dir / "out.wav").size(), 0u);
}

// --- an append-only folder (chattr +a): names are added, never removed or renamed ------------

// The folder's append-only flag for the test's life, where chattr can set it (ext4, as root),
// taken away again before the folder is removed.
class TAppendOnly {
public:
  explicit TAppendOnly(const std::string& Dir) : Dir_(Dir) {
    Set_ = std::system(("chattr +a '" + Dir + "' 2>/dev/null").c_str()) == 0;
  }
  ~TAppendOnly() {
    if (Set_)
      (void)std::system(("chattr -a '" + Dir_ + "'").c_str());
  }
  bool Set() const { return Set_; }

private:
  std::string Dir_;
  bool Set_ = false;
};

// Where no name can be given back, nothing stray is left: a replacement is written in place (a
// failed one empties the file, as in place always), a new name is linked from the unnamed file,
// and where only a hidden temporary could be made the run fails before it writes. Regression:
// the replacement failed at its end and left a hidden copy of the whole output that nobody could
// remove.
TEST(AmpconWholeOrNothing, AppendOnlyFolderLeavesNothingStray) {
  const struct Case {
    const char* Name;
    const char* In;
    bool Earlier; // an earlier out.wav
    bool Hidden;  // no unnamed files
    int ExitCode;
    std::size_t Size; // of out.wav afterwards, SIZE_MAX: none
    const char* Ends; // the run's last line
  } Cases[] = {
      {"replaced", "in.wav", true, false, 0, 44 + 8000 * 2, "Processing time: hh:nn:ss.zzz\r\n"},
      {"replacement fails", "late.wav", true, false, 1, 0, "% - *ERROR* - Floating point overflow"},
      {"new name", "in.wav", false, false, 0, 44 + 8000 * 2, "Processing time: hh:nn:ss.zzz\r\n"},
      {"replaced, no unnamed files", "in.wav", true, true, 0, 44 + 8000 * 2,
       "Processing time: hh:nn:ss.zzz\r\n"},
      {"new name, no unnamed files", "in.wav", false, true, 1, SIZE_MAX,
       "*ERROR* - File I/O error writing RIFF header."},
  };
  for (const Case& C : Cases) {
    TempDir Dir;
    WriteFile(Dir / "in.wav", LongWave(1));
    WriteFile(Dir / "late.wav", LateOverflow(1));
    fs::create_directory(Dir / "kept");
    if (C.Earlier)
      WriteFile(Dir / "kept/out.wav", Earlier);
    const TAppendOnly Flag(Dir / "kept");
    if (!Flag.Set())
      GTEST_SKIP() << "chattr +a does not work here (ext4 as root, package e2fsprogs)";
    const auto Before = Listing(Dir / "kept");
    const RunResult R = RunAmpcon(Job(C.In, "kept/out.wav"), Dir.Path(), "", "C", -1, -1,
                                  C.Hidden ? WithoutUnnamedFiles : std::function<void()>());
    EXPECT_EQ(R.ExitCode, C.ExitCode) << C.Name << Tail(R.Out);
    EXPECT_NE(R.Out.find(C.Ends), std::string::npos) << C.Name << Tail(R.Out);
    if (C.Size == SIZE_MAX) {
      EXPECT_EQ(Listing(Dir / "kept"), Before) << C.Name;
    } else {
      EXPECT_EQ(Listing(Dir / "kept"), std::vector<std::string>{"out.wav"}) << C.Name;
      EXPECT_EQ(ReadFile(Dir / "kept/out.wav").size(), C.Size) << C.Name;
    }
  }
}

} // namespace
