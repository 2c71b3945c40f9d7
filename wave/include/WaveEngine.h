// WaveEngine: one RIFF WAVE file with its header records, header reading and writing, sample
// block conversion, and the level functions.
//
// Frames and samples: a frame holds one sample per channel; a sample block of N frames holds
// N x nChannels interleaved 32-bit floats, channel after channel, full scale +-1.0.
//
// Every failure is an exception from WaveErrors.h carrying its exact message text.
#pragma once

#include "EndingSignals.h"
#include "FileHandle.h"
#include "WaveErrors.h"

#include <array>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace ampliva {

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// A chunk met before the data chunk that is neither "fmt " nor "data". Only its identifier and
// declared size are kept: nothing reads a body (the output never carries other chunks), and a
// body may be as large as the file.
struct TChunk {
  char ChunkId[4] = {};
  uint32_t ChunkSize = 0; // as declared in the file
};

// The other chunks in file order: how many the header holds, and the identifiers and declared
// sizes of the first KeptChunks of them. Nothing grows with their number: a header may hold
// millions of tiny chunks, and nothing needs more than the first few.
class TChunkList {
public:
  static constexpr std::size_t KeptChunks = 16;

  // Every chunk met, kept or not.
  std::size_t size() const { return Count_; }
  bool empty() const { return Count_ == 0; }
  // The chunks that can be read: the first KeptChunks at most.
  std::size_t Kept() const { return Count_ < KeptChunks ? Count_ : KeptChunks; }
  // One of the kept chunks (Index < Kept(); else std::out_of_range).
  TChunk operator[](std::size_t Index) const;

  void Add(const char* Id, uint32_t Size);

private:
  std::array<TChunk, KeptChunks> Heads_{};
  std::size_t Count_ = 0;
};

// The first 12 bytes of the file, and the other chunks kept in file order.
class TRIFF {
public:
  char RiffId[4] = {};
  uint32_t RiffSize = 0; // read but never validated; set by the caller before writing
  char WaveId[4] = {};
  TChunkList Chunks;
};

class TSampleLayout; // SampleLayout.h

namespace detail {
class TOutputPlacement; // OutputPlacement.h
}

class TExtWaveFile {
public:
  TExtWaveFile();
  ~TExtWaveFile();
  TExtWaveFile(const TExtWaveFile&) = delete;
  TExtWaveFile& operator=(const TExtWaveFile&) = delete;

  std::unique_ptr<TRIFF> Riff;

  // Format record. In memory wBitsPerSample is always the container size and
  // wValidBitsPerSample the significant bits, whatever the tag.
  char FmtId[4] = {};
  uint32_t FmtSize = 0;
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
  uint16_t wValidBitsPerSample = 0;
  uint32_t dwChannelMask = 0;
  uint8_t SubFormat[16] = {};

  // Data chunk header.
  char DataId[4] = {};
  uint32_t DataSize = 0;

  ampliva::FileHandle FileHandle;
  bool AlwaysOverwrite = false;
  // Transfers also take the extensible tag whose sub-format is integer PCM or IEEE float, as the
  // sub-format codes it (loudness mode, the report and folder runs read the files people export);
  // otherwise that tag is refused, as every other, with "Unsupported codec.".
  bool ReadsExtensible = false;
  // The header is read as written, not as repaired: a second "fmt " chunk, a format chunk shorter
  // than its tag needs (16 bytes for PCM and float, 40 for the extensible tag, 18 + cbSize for any
  // other), or a cbSize that disagrees with the chunk's length fails with a message naming it, and
  // no field is taken from beyond the chunk's declared end. The extensible chunk's significant
  // bits of 0 read as the container's. Set with ReadsExtensible (the modes that read the files
  // people export, and report what they hold); otherwise the header is read leniently: a later
  // format chunk overrides the fields of an earlier one, and a short chunk's missing fields come
  // from the bytes after it.
  bool StrictHeader = false;

  // Opens FileName read-only and reads the header up to the first sample byte, where the file
  // position is left. Every failure raises.
  void LoadHeader(const std::string& FileName);
  // The same for a file that the caller has opened for reading (and checked); a handle that is
  // not open fails as an open of FileName does.
  void LoadHeader(ampliva::FileHandle File);
  // The same walk over a header in memory, with the fields, chunks and messages of the same
  // bytes in a regular file; the object is left without a file. DataStart, when given, receives
  // the offset of the first sample byte.
  void LoadHeader(std::span<const uint8_t> Bytes, std::size_t* DataStart = nullptr);

  // Whether the existing file FileName may be replaced: the caller asks its user.
  using TOverwriteCheck = std::function<bool(const std::string& FileName)>;
  // Runs Open, an open that may wait without end (a FIFO's open waits for its reader): the caller
  // lets its user end the process meanwhile.
  using TWaitingOpen = std::function<void(const std::function<void()>& Open)>;
  // Creates the output for FileName and writes the 44-byte (FmtSize 16) or 68-byte (FmtSize 40)
  // header with the sizes already set. The output's life from here to its name follows the rules
  // of docs/whole-or-nothing.md: FileName is walked as given; the output gets its name only from
  // FinishOutput, or is written in place or as a stream where the rules say so; what a replacement
  // keeps fails the create where it cannot be kept. A name that exists (and is not a folder) is
  // replaced only with AlwaysOverwrite or when MayOverwrite agrees (without a check: never); else
  // EWaveError "Output file already exists.". A file that this process reads is refused as a
  // failed create, EInOutError "File I/O error writing RIFF header.", as is every create that
  // cannot work; a symbolic link of another user in a shared sticky folder raises EInOutError
  // naming it, before anything is asked or made. The open of a device, FIFO or socket runs in
  // WhileWaiting, where one is given.
  void SaveHeader(const std::string& FileName, const TOverwriteCheck& MayOverwrite = nullptr,
                  const TWaitingOpen& WhileWaiting = nullptr);
  // How SaveHeader creates the output, beyond the question and the wait.
  struct TCreateOptions {
    TOverwriteCheck MayOverwrite;
    TWaitingOpen WhileWaiting;
    // The folder that a relative FileName starts from (a descriptor held by the caller, so that
    // a folder swapped for a link meanwhile changes nothing), and its name for messages.
    int From = AT_FDCWD;
    std::string ShownFrom;
    // A device, FIFO or socket at the name is written as a stream; else it is refused with
    // EInOutError "Output file "name" is a FIFO, socket or device: a folder run writes none." (a
    // file of a set is never a stream, whose reader could hold the run without end). Either way
    // one of another user in a shared sticky folder is never opened.
    bool Streams = true;
    // Sees the file that exists at the name (after every link, before anything is asked or made)
    // and raises to refuse it: the caller's own same-file rule.
    std::function<void(const struct stat& Existing)> CheckExisting;
  };
  void SaveHeader(const std::string& FileName, const TCreateOptions& Options);

  // Gives the whole output its name in one step, replacing the earlier file where SaveHeader was
  // allowed to. A file that took a free name meanwhile stays, and without AlwaysOverwrite the run
  // fails with EWaveError "Output file already exists."; any other failure raises EInOutError
  // "File I/O error naming the output file.". Nothing to do for an output written in place.
  void FinishOutput();
  // What undoes the output until FinishOutput has named it: a plain record (EndingSignals.h).
  TUnfinishedOutput Unfinished() const noexcept;
  // A failed run: undoes the unfinished output and closes it.
  void DiscardOutput() noexcept;

  // Reads up to Frames frames at the current position into Block (room for Frames x nChannels
  // floats); returns the whole frames delivered. Fewer than asked means the end of the file.
  uint32_t ReadFrames(float* Block, uint32_t Frames);

  // ReadFrames for Count blocks in order, with one read for all of them: Blocks[i] has room for
  // Frames[i] frames, and Frames[i] becomes the whole frames delivered into it. After a block
  // that got fewer than asked (the end of the file), the rest get none. The same checks,
  // conversions and messages as block by block.
  void ReadBlocks(float* const* Blocks, uint32_t* Frames, std::size_t Count);

  // ReadBlocks without the conversion: returns the stored bytes of the blocks' frames, back to
  // back, valid until the next transfer of this file. The same checks, counts and messages.
  const uint8_t* ReadStoredBlocks(uint32_t* Frames, std::size_t Count);

  // Up to Frames frames as stored, read at the file offset Offset into Stored (room for their
  // stored bytes), without moving the file's position: threads may read one file at once.
  // Returns the whole frames delivered; fewer than asked means the end of the file. A failed read
  // raises the message of ReadFrames.
  uint32_t ReadStoredAt(off_t Offset, uint32_t Frames, uint8_t* Stored) const;

  // Converts and appends Frames frames from Block; returns the whole frames written.
  uint32_t WriteFrames(const float* Block, uint32_t Frames);

  // WriteFrames for Count blocks in order (Blocks[i] holds Frames[i] frames), with one write
  // for all of them: the same checks, conversions, bytes and messages. When the conversion of a
  // block raises, the blocks before it are written first.
  void WriteBlocks(const float* const* Blocks, const uint32_t* Frames, std::size_t Count);

  // WriteBlocks for frames already in this file's stored form, back to back in Stored: the checks
  // of all Count blocks, then one write of the first Whole of them (all by default). A pass whose
  // encoding failed in block k writes the blocks before it, as WriteBlocks does.
  void WriteStoredBlocks(const uint8_t* Stored, const uint32_t* Frames, std::size_t Count,
                         std::size_t Whole = SIZE_MAX);

  // One integer sample word (its stored bytes in the low end) to a float, and back, with this
  // object's wBitsPerSample (container) and wValidBitsPerSample (significant bits). Exactly +1.0
  // encodes as the largest code of the significant bits. A bit layout without a defined
  // conversion (container not 8, 16, 24 or 32 bits, significant bits outside 8..container)
  // raises EWaveError "Unsupported integer format.". Rules in SampleLayout.h.
  float DecodeSample(uint32_t Word) const;
  uint32_t EncodeSample(float Value) const;

private:
  // ReadStoredBlocks with the layout that the caller has already taken (Count > 0).
  const uint8_t* ReadStored(const TSampleLayout& Layout, uint32_t* Frames, std::size_t Count);

  std::vector<uint8_t> ConvBuffer; // scratch of one integer block transfer, reused
  std::unique_ptr<detail::TOutputPlacement> Placement_; // the output's way to its name
};

// Level functions: single in, single out, evaluated in long double and rounded once.

// 20 x log10(|x|); 0 (either sign) gives -2147483648.0, which stands for minus infinity.
float AmpToDB(float X);
// The negative of 10^(x / 20).
float DBToAmp(float X);
// 1 - 2 / (e^(2x) + 1), the limiter curve.
float TanH(float X);
// 0.5 x ln((1 + x) / (1 - x)).
float ArTanH(float X);

// Results[i] = Limit x TanH(Boost x Args[i]) for Count arguments, each product rounded to single,
// bit for bit and raising what TanH raises, at a fraction of the cost: a double-precision
// evaluation is taken wherever it provably rounds to the same single, and TanH itself decides
// the rest. Args and Results may be the same block.
void TanHBlock(const float* Args, float* Results, std::size_t Count, float Boost = 1.0f,
               float Limit = 1.0f);

} // namespace ampliva
