// The undo slots and the handler of EndingSignals, in forked children that the signal ends.
#include "EndingSignals.h"
#include "ChildProcess.h"
#include "WaveBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ampliva;
using namespace wavebytes;

namespace {

// A file Name in Folder made for the test, with its undo record of the kind given.
TUnfinishedOutput Made(int Folder, const std::string& Name, TUnfinishedOutput::TKind Kind) {
  TUnfinishedOutput U;
  U.Kind = Kind;
  U.Folder = Folder;
  std::strncpy(U.Name, Name.c_str(), sizeof U.Name - 1);
  U.Fd = ::openat(Folder, Name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ::write(U.Fd, "data", 4);
  struct stat St {};
  ::fstat(U.Fd, &St);
  U.Device = St.st_dev;
  U.Inode = St.st_ino;
  return U;
}

// Several outputs unfinished at once, each armed by its own thread: one signal undoes every
// armed one, and the process still ends by that signal. An output disarmed by its owner (named)
// stays.
TEST(EndingSignals, OneSignalUndoesEveryArmedOutputOfEveryThread) {
  TempDir Dir;
  const pid_t Child = test::StartChild(
      [] { std::signal(SIGTERM, SIG_DFL); },
      [&] {
        const int Folder = ::open(Dir.Path().c_str(), O_PATH | O_DIRECTORY);
        std::atomic<int> Armed{0};
        std::vector<std::thread> Owners;
        for (int I = 0; I < 4; ++I)
          Owners.emplace_back([&, I] {
            const TArmedUndo Slot(
                Made(Folder, "t" + std::to_string(I), TUnfinishedOutput::Temporary));
            ++Armed;
            ::pause(); // holds the slot until the end
          });
        { const TArmedUndo Named(Made(Folder, "named", TUnfinishedOutput::Temporary)); }
        while (Armed < 4)
          std::this_thread::yield();
        ::kill(::getpid(), SIGTERM);
        for (;;)
          ::pause();
        return 0;
      });
  const int Status = test::WaitChild(Child);
  ASSERT_TRUE(WIFSIGNALED(Status)) << Status;
  EXPECT_EQ(WTERMSIG(Status), SIGTERM);
  EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{"named"});
}

// One thread makes an output and arms its undo with the signals held; the signal that another
// thread takes in between waits for that section's end, so the new output is undone too.
TEST(EndingSignals, ASignalTakenElsewhereWaitsForAHeldSection) {
  TempDir Dir;
  const pid_t Child = test::StartChild(
      [] { std::signal(SIGTERM, SIG_DFL); },
      [&] {
        const TEndingSignals Guard;
        const int Folder = ::open(Dir.Path().c_str(), O_PATH | O_DIRECTORY);
        std::atomic<int> Step{0};
        std::thread Owner([&] {
          const TEndingSignalMask Held(TEndingSignalMask::Hold);
          const TUnfinishedOutput Made1 = Made(Folder, "made", TUnfinishedOutput::Temporary);
          Step = 1;
          while (Step < 2) // the signal comes now, to the other thread
            std::this_thread::yield();
          static std::unique_ptr<TArmedUndo> Slot;
          Slot = std::make_unique<TArmedUndo>(Made1);
        });
        while (Step < 1)
          std::this_thread::yield();
        ::kill(::getpid(), SIGTERM); // this thread takes it: the owner holds it back
        Step = 2;
        Owner.join();
        for (;;)
          ::pause();
        return 0;
      });
  const int Status = test::WaitChild(Child);
  ASSERT_TRUE(WIFSIGNALED(Status)) << Status;
  EXPECT_EQ(WTERMSIG(Status), SIGTERM);
  EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{});
}

// In place: a file that its folder keeps is emptied, never removed; a record whose name now holds
// another file (put there by others) leaves that file alone.
TEST(EndingSignals, UndoEmptiesInPlaceAndLeavesOthersFiles) {
  TempDir Dir;
  const int Folder = ::open(Dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(Folder, 0);
  TUnfinishedOutput InPlace = Made(Folder, "kept", TUnfinishedOutput::InPlace);
  InPlace.Folder = -1; // reached by descriptor: no name to remove
  InPlace.Undo();
  EXPECT_EQ(ReadFile(Dir / "kept").size(), 0u);

  const TUnfinishedOutput Gone = Made(Folder, "swapped", TUnfinishedOutput::Temporary);
  ASSERT_EQ(::unlinkat(Folder, "swapped", 0), 0);
  WriteFile(Dir / "swapped", Bytes{'o', 't', 'h', 'e', 'r'});
  Gone.Undo();
  EXPECT_EQ(ReadFile(Dir / "swapped"), (Bytes{'o', 't', 'h', 'e', 'r'}));
  ::close(InPlace.Fd);
  ::close(Gone.Fd);
  ::close(Folder);
}

} // namespace
