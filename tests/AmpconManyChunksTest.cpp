// A header of millions of empty chunks, with the real ampcon: the memory a run takes does not grow
// with the number of chunks before the data.
#include "StalledRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace ampcontest;
using namespace wavebytes;

namespace {

// Ten million empty chunks (80 MB of headers) before one second of audio run in an address space
// of 48 MiB, as a plain file does, and the output holds the same audio. Regression: every chunk's
// header was kept, 8 bytes each, so that 100 million took 822 MB.
TEST(AmpconManyChunks, TenMillionEmptyChunksRunInTheUsualMemory) {
  TempDir Dir;
  const Bytes Audio = LongWave(1);
  const std::size_t FmtEnd = 12 + 8 + 16;
  constexpr std::size_t Count = 10000000, PerWrite = 100000;
  Bytes Empties;
  for (std::size_t I = 0; I < PerWrite; ++I)
    Append(Empties, ChunkBytes({"JUNK", {}}));
  Bytes Head(Audio.begin(), Audio.begin() + FmtEnd);
  const uint32_t RiffSize = static_cast<uint32_t>(Audio.size() - 8 + Count * 8);
  for (int I = 0; I < 4; ++I)
    Head[4 + I] = static_cast<uint8_t>(RiffSize >> (8 * I));
  const Bytes Data(Audio.begin() + FmtEnd, Audio.end()); // "data", its size and the samples
  {
    const int Fd = ::open((Dir / "many.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::write(Fd, Head.data(), Head.size()), static_cast<ssize_t>(Head.size()));
    for (std::size_t I = 0; I < Count / PerWrite; ++I)
      ASSERT_EQ(::write(Fd, Empties.data(), Empties.size()), static_cast<ssize_t>(Empties.size()));
    ASSERT_EQ(::write(Fd, Data.data(), Data.size()), static_cast<ssize_t>(Data.size()));
    ::close(Fd);
  }
  WriteFile(Dir / "plain.wav", Audio);
#if defined(__SANITIZE_ADDRESS__)
  const long Memory = -1; // the sanitizer's shadow memory needs the whole address space
#else
  const long Memory = 48L << 20;
#endif
  const std::vector<std::string> Mode{"/b=5", "/l=0.9", "/y"};
  for (const char* In : {"plain.wav", "many.wav"}) {
    std::vector<std::string> Args{std::string("/i=") + In, std::string("/o=out-") + In};
    Args.insert(Args.end(), Mode.begin(), Mode.end());
    const RunResult R = RunAmpcon(Args, Dir.Path(), "", "C", -1, Memory);
    EXPECT_EQ(R.ExitCode, 0) << In << R.Out;
  }
  EXPECT_EQ(ReadFile(Dir / "out-many.wav"), ReadFile(Dir / "out-plain.wav"));
}

} // namespace
