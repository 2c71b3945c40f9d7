// The size and number of the block buffers: by the frames the input holds, not its header.
#include "run/RunState.h"

#include <gtest/gtest.h>

using namespace ampliva;

namespace {

TEST(BlockPool, SizedByTheFramesTheFileHolds) {
  struct Case {
    uint32_t BlockFrames, TotalFrames, Frames;
    std::size_t Count;
  };
  const Case Cases[] = {
      {400, 0, 0, 1},          // an empty input keeps one empty buffer
      {400, 100, 100, 1},      // one partial block
      {400, 400, 400, 2},      // one full block, then a read of nothing
      {400, 401, 400, 2},      // one full block and one frame
      {400, 12799, 400, 32},   // a batch that ends in a partial block
      {400, 12800, 400, 32},   // exactly one full batch
      {400, 4000000, 400, 32}, // many batches
      {1, 30, 1, 31},          {1, 31, 1, 32},
      {1073676289, 4, 4, 1}, // 32767 channels at 20 Hz in a 48-byte file
  };
  for (const Case& C : Cases) {
    TRunState S;
    S.BlockFrames = C.BlockFrames;
    S.TotalFrames = C.TotalFrames;
    EXPECT_EQ(PoolBufferFrames(S), C.Frames) << C.BlockFrames << " " << C.TotalFrames;
    EXPECT_EQ(PoolBufferCount(S), C.Count) << C.BlockFrames << " " << C.TotalFrames;
  }
}

// A batch holds the blocks that fit in 256 KiB of stored input, one block at least, 32 at most;
// the buffers follow the batch.
TEST(BlockPool, BatchesSizedByTheirStoredBytes) {
  struct Case {
    uint64_t BlockBytes;
    std::size_t Blocks;
  };
  const Case Cases[] = {
      {0, 32},    {800, 32},  {8192, 32},  {8193, 31},  {17640, 14},
      {26460, 9}, {35280, 7}, {262144, 1}, {262145, 1}, {uint64_t{1} << 40, 1},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(BlocksPerBatch(C.BlockBytes), C.Blocks) << C.BlockBytes;

  TRunState S;
  S.BlockFrames = 4410;
  S.TotalFrames = 52920000; // 20 minutes of 44.1 kHz 24-bit stereo
  S.InWave.nBlockAlign = 6;
  EXPECT_EQ(PoolBufferCount(S), 9u);
  S.TotalFrames = 4410 * 3;
  EXPECT_EQ(PoolBufferCount(S), 4u);
}

} // namespace
