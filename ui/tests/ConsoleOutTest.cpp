#include "ChildProcess.h"
#include "WaveErrors.h"
#include "WaveUI.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace ampliva {
namespace {

using test::MakePipe;
using test::ReadAll;
using test::StartChild;
using test::WaitChild;

const char* const WriteErrorText = "File I/O error writing to standard output.";

TEST(ConsoleWrite, PassesBytesUnchangedAndInOrder) {
  const std::string Pieces[] = {"Line\r\n", "", std::string("\0\x01\xff\n", 4), "no break"};
  auto Output = MakePipe();
  pid_t Child = StartChild([&] { dup2(Output.Write.Get(), STDOUT_FILENO); },
                           [&] {
                             for (const auto& Piece : Pieces)
                               ConsoleWrite(Piece);
                             ConsoleFlush();
                             return 0;
                           });
  Output.Write.Reset();
  std::string Expected;
  for (const auto& Piece : Pieces)
    Expected += Piece;
  EXPECT_EQ(ReadAll(Output.Read.Get()), Expected);
  int Status = WaitChild(Child);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

// Where a write to a full device fails: a short text stays in the buffer until the flush, a
// text larger than the buffer fails at once. Either way with the console's I/O error.
struct FullDeviceCase {
  size_t Length;
  bool FailsAtWrite;
};

class ConsoleOnFullDevice : public testing::TestWithParam<FullDeviceCase> {};

TEST_P(ConsoleOnFullDevice, RaisesInOutError) {
  enum { WriteFailed = 1, FlushFailed = 2, WrongError = 4 };
  const auto Case = GetParam();
  pid_t Child = StartChild(
      [] {
        int Full = open("/dev/full", O_WRONLY);
        dup2(Full, STDOUT_FILENO);
        close(Full);
      },
      [&] {
        int Result = 0;
        auto Expect = [&](auto Operation, int Flag) {
          try {
            Operation();
          } catch (const EInOutError& Error) {
            Result |= Flag;
            if (std::string(Error.what()) != WriteErrorText)
              Result |= WrongError;
          } catch (...) {
            Result |= WrongError;
          }
        };
        Expect([&] { ConsoleWrite(std::string(Case.Length, 'x')); }, WriteFailed);
        Expect([] { ConsoleFlush(); }, FlushFailed);
        return Result;
      });
  int Status = WaitChild(Child);
  ASSERT_TRUE(WIFEXITED(Status));
  // The failed bytes are dropped, so a failed write leaves nothing for the flush to fail on.
  EXPECT_EQ(WEXITSTATUS(Status), Case.FailsAtWrite ? WriteFailed : FlushFailed);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ConsoleOnFullDevice,
                         testing::Values(FullDeviceCase{10, false}, FullDeviceCase{1 << 20, true}));

// Progress is flushed for a terminal, a pipe or a socket, not for a file or /dev/null.
TEST(ConsoleIsWatched, TellsReadersFromFilesAndDevices) {
  const auto WatchedWith = [](const std::function<int()>& OpenStdout) {
    pid_t Child = StartChild(
        [&] {
          const int Fd = OpenStdout();
          dup2(Fd, STDOUT_FILENO);
        },
        [] { return ConsoleIsWatched() ? 1 : 0; });
    const int Status = WaitChild(Child);
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 1;
  };
  auto Output = MakePipe();
  EXPECT_TRUE(WatchedWith([&] { return Output.Write.Get(); }));
  EXPECT_FALSE(WatchedWith([] { return open("/dev/null", O_WRONLY); }));
  char Name[] = "/tmp/ampliva-watched-XXXXXX";
  const int File = mkstemp(Name);
  ASSERT_GE(File, 0);
  EXPECT_FALSE(WatchedWith([&] { return File; }));
  close(File);
  unlink(Name);
}

} // namespace
} // namespace ampliva
