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
#include <sys/mman.h>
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

// A fault of the thread's own instruction, by signal: a write to a page without access, a read
// past a mapped file's end, an integer division by zero, an undefined instruction. Written in
// ways no checker of the compiler's intercepts before the processor faults.
void Fault(int Signal) {
  switch (Signal) {
  case SIGSEGV: {
    void* Page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile char*>(Page) = 1;
    break;
  }
  case SIGBUS: {
    const int Fd = ::memfd_create("empty", MFD_CLOEXEC);
    void* Page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, Fd, 0);
    static_cast<void>(*static_cast<volatile char*>(Page));
    break;
  }
  case SIGFPE:
    asm volatile("xorl %%ecx, %%ecx\n\tdivl %%ecx" ::: "eax", "ecx", "edx");
    break;
  default:
    asm volatile("ud2");
  }
}

// A fault never waits for a held section, in its own thread or in another: the handler takes it
// at once, undoes the armed output and ends the process by the fault. Held back, the kernel would
// end the process past the handler (the output left), or the handler would return to the faulting
// instruction again and again.
TEST(EndingSignals, AFaultNeverWaitsForAHeldSection) {
  for (const int Signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    // A sanitizer's own handler of a fault stays in place, and this one is then not installed.
    struct sigaction Old {};
    ::sigaction(Signal, nullptr, &Old);
    if (Old.sa_handler != SIG_DFL || (Old.sa_flags & SA_SIGINFO))
      continue;
    for (const bool HeldHere : {true, false}) {
      SCOPED_TRACE(std::string(::strsignal(Signal)) +
                   (HeldHere ? ", held here" : ", held elsewhere"));
      TempDir Dir;
      const pid_t Child = test::StartChild(
          [Signal] { std::signal(Signal, SIG_DFL); },
          [&] {
            const int Folder = ::open(Dir.Path().c_str(), O_PATH | O_DIRECTORY);
            const TArmedUndo Slot(Made(Folder, "made", TUnfinishedOutput::Temporary));
            std::atomic<bool> Holding{false};
            std::thread Holder([&] {
              const TEndingSignalMask Held(TEndingSignalMask::Hold);
              Holding = true;
              for (;;)
                ::pause();
            });
            Holder.detach();
            while (!Holding)
              std::this_thread::yield();
            const TEndingSignalMask Held(HeldHere ? TEndingSignalMask::Hold
                                                  : TEndingSignalMask::Release);
            Fault(Signal);
            return 0;
          });
      const int Status = test::WaitChild(Child);
      ASSERT_TRUE(WIFSIGNALED(Status)) << Status;
      EXPECT_EQ(WTERMSIG(Status), Signal);
      EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{});
    }
  }
}

} // namespace
