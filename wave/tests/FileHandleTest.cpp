// FileHandle's transfer loop, shared by reads and writes: a transfer cut short inside a piece
// goes on from the byte where it stopped, and the end of the file or an error ends it.
#include "FileHandle.h"
#include "ChildProcess.h"
#include "WaveBytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <numeric>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ampliva;
using namespace wavebytes;

namespace {

// Waits until the reader has taken every byte in the pipe (at most 10 s); false if it has not.
bool Drained(int PipeEnd) {
  for (int Try = 0; Try < 10000; ++Try) {
    int Waiting = 0;
    if (::ioctl(PipeEnd, FIONREAD, &Waiting) != 0)
      return false;
    if (Waiting == 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A writer that hands over its bytes in small portions, each only once the reader has taken the
// one before, makes every read stop where a portion ends, inside the pieces: each read is short.
// Its close is the end of the file.
TEST(FileHandle, ReadsGoOnInsideAPieceAfterAShortRead) {
  Bytes Sent(36);
  std::iota(Sent.begin(), Sent.end(), uint8_t{1});
  for (const bool Vectored : {true, false}) {
    test::Pipe Pipe = test::MakePipe();
    int ShortReads = 0; // portions the reader took while later ones were still to come
    std::thread Writer([&Sent, &ShortReads, Fd = Pipe.Write.Release()] {
      FileHandle Out(Fd);
      std::size_t At = 0;
      for (const std::size_t Size : {3, 7, 1, 20, 5}) {
        EXPECT_EQ(Out.WriteFull(Sent.data() + At, Size), static_cast<ssize_t>(Size));
        At += Size;
        if (At < Sent.size() && Drained(Out.Fd()))
          ++ShortReads;
      }
    });
    FileHandle Reader(Pipe.Read.Release());
    Bytes Got(44, 0);
    ssize_t Read;
    if (Vectored) {
      const iovec Pieces[] = {
          {Got.data(), 4}, {Got.data() + 4, 0}, {Got.data() + 4, 10}, {Got.data() + 14, 30}};
      Read = Reader.ReadFull(Pieces, std::size(Pieces));
    } else {
      Read = Reader.ReadFull(Got.data(), Got.size());
    }
    Writer.join();
    EXPECT_EQ(ShortReads, 4) << Vectored << ": every portion but the last read short";
    EXPECT_EQ(Read, 36) << Vectored;
    EXPECT_EQ(Bytes(Got.begin(), Got.begin() + 36), Sent) << Vectored;
  }
}

// A file size limit cuts a write inside its second piece; the rest of that piece then fails,
// and the bytes before the failing call stay written.
TEST(FileHandle, WriteCutShortThenRefusedKeepsTheBytesBefore) {
  TempDir Dir;
  const std::string Path = Dir / "out.raw";
  Bytes Data(30);
  std::iota(Data.begin(), Data.end(), uint8_t{100});
  const auto Child = test::RunInChild(
      [&] {
        const rlimit Limit{15, 15};
        ::setrlimit(RLIMIT_FSIZE, &Limit);
        std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit then fails with EFBIG
        FileHandle Out(::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        const iovec Pieces[] = {{Data.data(), 10}, {Data.data() + 10, 10}, {Data.data() + 20, 10}};
        return Out.WriteFull(Pieces, 3) == -1 && errno == EFBIG ? 0 : 1;
      },
      "");
  EXPECT_EQ(Child.ExitCode, 0);
  EXPECT_EQ(ReadFile(Path), Bytes(Data.begin(), Data.begin() + 15));
}

} // namespace
