#include "ChildProcess.h"
#include "WaveErrors.h"
#include "WaveUI.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ampliva {
namespace {

using test::MakePipe;
using test::ReadAll;
using test::StartChild;
using test::WaitChild;

struct ErrorLineCase {
  const char* Message;
  const char* Line;
};

class ShowErrorLine : public testing::TestWithParam<ErrorLineCase> {};

// One line, flushed at once, then a pause of about one second before the return.
TEST_P(ShowErrorLine, WritesLineThenPauses) {
  const auto Case = GetParam();
  auto Output = MakePipe();
  const auto Start = std::chrono::steady_clock::now();
  pid_t Child = StartChild([&] { dup2(Output.Write.Get(), STDOUT_FILENO); },
                           [&] {
                             ShowError(EInOutError(Case.Message));
                             return 0;
                           });
  Output.Write.Reset();
  EXPECT_EQ(ReadAll(Output.Read.Get()), Case.Line);
  int Status = WaitChild(Child);
  const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
  EXPECT_GE(Elapsed.count(), 0.9);
  EXPECT_LT(Elapsed.count(), 5.0);
}

INSTANTIATE_TEST_SUITE_P(Messages, ShowErrorLine,
                         testing::Values(ErrorLineCase{"Output file already exists.",
                                                       "*ERROR* - Output file already exists.\r\n"},
                                         ErrorLineCase{"", "*ERROR* - \r\n"}));

} // namespace
} // namespace ampliva
