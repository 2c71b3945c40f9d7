// The state of one ampcon run: created once at start and alive until the process ends.
#pragma once

#include "Loudness.h"
#include "OtherContainers.h"
#include "SampleLayout.h"
#include "WaveEngine.h"
#include "cli/Command.h"
#include "cli/ParamList.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ampliva {

inline constexpr std::size_t BlockPoolSize = 32; // blocks per batch at most
// The stored input bytes that a batch aims at: a batch's input, its output and the samples between
// them stay in the processor's second-level cache, and each read and write is still big enough to
// cost little per byte. 32 blocks of 24-bit stereo (847 KB each way) ran 3 to 5 % slower.
inline constexpr uint64_t BatchBytes = 256 * 1024;

// Blocks per batch for blocks of BlockBytes stored bytes: as many as fit in BatchBytes, at least
// one, at most BlockPoolSize.
inline std::size_t BlocksPerBatch(uint64_t BlockBytes) {
  const uint64_t Fit = BlockBytes == 0 ? BlockPoolSize : BatchBytes / BlockBytes;
  return Fit < 1 ? 1 : Fit > BlockPoolSize ? BlockPoolSize : static_cast<std::size_t>(Fit);
}

// Level statistics of one pass; all stored as singles.
struct TPassStats {
  uint32_t FramesDone = 0; // frames processed so far in this pass
  uint32_t BlocksDone = 0; // non-empty blocks processed so far
  float BlockMin = 0, BlockMax = 0;
  float OverallMin = 0, OverallMax = 0;
  float BlockHalfRange = 0, OverallHalfRange = 0, HalfRangeSum = 0;
  float ActLevel = 0, AvgLevel = 0, MaxLevel = 0; // decibels
};

// What a pass shows of its blocks besides its statistics: the input's samples as floats and, in
// the boost pass, the output's values as written. Loudness mode and the report measure through it;
// without a tap a pass does no more than its statistics need.
class TBlockTap {
public:
  virtual ~TBlockTap() = default;
  // Frames interleaved frames of the input, in file order.
  virtual void Input(const float* Samples, uint32_t Frames) = 0;
  // The same frames after the curve, as the output stores them (boost pass only).
  virtual void Output(const float* Samples, uint32_t Frames) = 0;
};

// A file that no output may be (device and inode), and its name for the refusal.
struct TFileId {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string Shown;
};

struct TRunState {
  TParamList ParamList; // the options' values
  TCommand Command;     // what they decide: read once, never decided again
  TExtWaveFile InWave;
  TExtWaveFile OutWave;
  TContainer OutContainer = TContainer::Wave; // what OutWave is written as before it is named
  FileHandle ContainerTarget;  // the created output, held aside while OutWave writes its samples
  std::string InName, OutName; // the paths as given: the files that are read and written
  std::string InPath, OutPath; // their absolute forms, which name them in messages
  // The folders that InName and OutName start from: a folder run's held folders, or the working
  // folder (AT_FDCWD). A set's names in messages are the folders as given with the file's name.
  int InFrom = AT_FDCWD, OutFrom = AT_FDCWD;
  std::string InFromShown, OutFromShown;
  bool OutputStream = true; // a device, FIFO or socket at OutName is written as a stream
  TFileId InputId;          // the input read, once it is open
  // The files that the output may not be besides the input read: the other inputs of a set.
  std::shared_ptr<const std::vector<TFileId>> SetInputs;
  off_t DataStart = 0;      // file offset of the input's first sample byte
  uint32_t TotalFrames = 0; // whole frames the input's data chunk really holds
  // Where the header is read as written (StrictHeader): the whole frames its data chunk declares,
  // and whether the file ends before them, which the report then says (the run reads the frames
  // the file holds, TotalFrames).
  uint32_t DeclaredFrames = 0;
  bool Truncated = false;
  uint32_t BlockFrames = 0; // frames per block
  // PoolBufferCount() buffers of PoolBufferFrames() frames (below); none for encodings that
  // the first read refuses anyway.
  std::array<std::unique_ptr<float[]>, BlockPoolSize> BlockPool;
  float BoostFactor = 0, LimitFactor = 0, TargetAvg = 0, TargetMax = 0;

  std::array<uint32_t, BlockPoolSize> ReadCounts{}; // frames delivered into each buffer
  uint8_t LastBuffer = 0;
  // The boost pass's output of a batch in the output's stored form (integer output).
  std::vector<uint8_t> StoredOut;
  TPassStats Stats;
  // Loudness mode and the report.
  float TargetLufs = 0, CeilingDbtp = 0;
  std::unique_ptr<TLoudnessMeter> InMeter, OutMeter; // the figures of the input and the output
  bool InputMeasured = false;                        // InMeter has seen the whole input
  // How often the input's sample magnitudes fall in each eighth of an octave (loudness mode's
  // first guess, from every eighth sample): bin 8 x (e + 24) + m holds 2^e x [1/2 + m/16, ...).
  std::vector<uint64_t> Levels;
  unsigned SearchMeasured = 0, SearchRounds = 0; // loudness mode's candidate outputs and rounds
  unsigned Writes = 0;                           // loudness mode's boost passes
  std::string ReportJson;                        // the report's last line (/r=json)
  TBlockTap* Tap = nullptr;                      // set around the passes that measure loudness
  // A file of a folder run: its own lines go nowhere (RunConsole.h), and its passes report the
  // frames of each block to the set's progress instead of printing theirs.
  bool SetFile = false;
  std::function<void(uint32_t Frames)> Progress;
  unsigned Threads = 0; // threads of the loudness search's candidate passes; 0: one for each core
  std::vector<float> TapFloats; // a block's floats for the tap where a pass holds stored bytes
};

// The block buffers never need more room than the input really holds: a header may declare
// blocks far beyond the file. Each buffer takes min(BlockFrames, TotalFrames) frames, and a pass
// uses only as many buffers as it can fill, plus the one that meets the end of the data (an empty
// input keeps one empty buffer).
inline uint32_t PoolBufferFrames(const TRunState& S) {
  return S.BlockFrames < S.TotalFrames ? S.BlockFrames : S.TotalFrames;
}
// Blocks per batch: BlocksPerBatch of the input's stored block.
inline std::size_t BatchBlocks(const TRunState& S) {
  return BlocksPerBatch(StoredBytes(S.InWave, S.BlockFrames));
}
inline std::size_t PoolBufferCount(const TRunState& S) {
  if (S.BlockFrames == 0)
    return 1;
  const uint64_t Fillable = uint64_t{S.TotalFrames} / S.BlockFrames + 1;
  const std::size_t Batch = BatchBlocks(S);
  return Fillable < Batch ? static_cast<std::size_t>(Fillable) : Batch;
}

} // namespace ampliva
