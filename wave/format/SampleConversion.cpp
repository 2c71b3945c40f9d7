// Sample block transfers: ReadFrames, WriteFrames and their batched forms, DecodeSample and
// EncodeSample. Every transfer takes its layout from TransferLayout, which makes the format test
// with its messages; the conversion rules are those of SampleLayout.h. Float samples move
// unchanged straight between the file and the caller's blocks (x86-64 is little-endian); NaN,
// infinities and values beyond +-1.0 pass through.
#include "SampleLayout.h"
#include "WaveEngine.h"
#include "format/WaveInternal.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

namespace ampliva {

static_assert(std::endian::native == std::endian::little,
              "float blocks move unchanged between a little-endian file and memory");
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

namespace {

// The stored bytes of a block of N frames: beyond the signed 32-bit range "Integer overflow".
std::size_t BlockBytes(const TExtWaveFile& W, uint32_t Frames) {
  const uint64_t S = StoredBytes(W, Frames);
  if (S > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    throw EIntOverflow();
  return static_cast<std::size_t>(S);
}

// Grows the scratch block when a transfer needs more than it holds; it is kept between calls so
// that the steady state allocates nothing.
uint8_t* Scratch(std::vector<uint8_t>& Buffer, std::size_t Bytes) {
  if (Buffer.size() < Bytes) {
    try {
      Buffer.resize(Bytes);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    } catch (const std::length_error&) {
      throw EOutOfMemory();
    }
  }
  return Buffer.data();
}

const char* ReadMessage(const TSampleLayout& Layout) {
  return Layout.IsFloat() ? "File I/O error reading float wave data block."
                          : "File I/O error reading integer wave data block.";
}

const char* WriteMessage(const TSampleLayout& Layout) {
  return Layout.IsFloat() ? "File I/O error writing float wave data block."
                          : "File I/O error writing integer wave data block.";
}

// Integer conversion counts the channels of a frame in 8 bits: a transfer that holds a frame of
// more than 255 channels fails, one of no frames does not.
void CheckChannels(const TSampleLayout& Layout, uint16_t Channels, bool AnyFrame) {
  if (!Layout.IsFloat() && AnyFrame && Channels > 255)
    throw ERangeCheck();
}

// The whole frames that Arrived bytes give each block of Sizes[i] bytes, in order.
void CountFrames(std::size_t Arrived, const std::vector<std::size_t>& Sizes, uint16_t BlockAlign,
                 uint32_t* Frames) {
  for (std::size_t I = 0; I < Sizes.size(); ++I) {
    const std::size_t Got = std::min(Arrived, Sizes[I]);
    Arrived -= Got;
    Frames[I] = static_cast<uint32_t>(Got / BlockAlign);
  }
}

} // namespace

uint32_t TExtWaveFile::ReadFrames(float* Block, uint32_t Frames) {
  ReadBlocks(&Block, &Frames, 1);
  return Frames;
}

uint32_t TExtWaveFile::WriteFrames(const float* Block, uint32_t Frames) {
  WriteBlocks(&Block, &Frames, 1);
  return Frames;
}

void TExtWaveFile::ReadBlocks(float* const* Blocks, uint32_t* Frames, std::size_t Count) {
  if (Count == 0)
    return;
  const TSampleLayout Layout = TransferLayout(*this);
  if (!Layout.IsFloat()) {
    const uint8_t* Buffer = ReadStored(Layout, Frames, Count);
    for (std::size_t I = 0; I < Count && Frames[I] != 0; ++I) {
      Layout.Decode(Buffer, Blocks[I], static_cast<std::size_t>(Frames[I]) * nChannels);
      Buffer += BlockBytes(*this, Frames[I]);
    }
    return;
  }
  // Floats are stored as they are: straight into the blocks.
  std::vector<std::size_t> Sizes(Count);
  std::vector<iovec> Pieces(Count);
  for (std::size_t I = 0; I < Count; ++I) {
    Sizes[I] = BlockBytes(*this, Frames[I]);
    Pieces[I] = {Blocks[I], Sizes[I]};
  }
  CountFrames(detail::ReadOrRaise(FileHandle, Pieces.data(), Count, ReadMessage(Layout)), Sizes,
              nBlockAlign, Frames);
}

const uint8_t* TExtWaveFile::ReadStoredBlocks(uint32_t* Frames, std::size_t Count) {
  if (Count == 0)
    return ConvBuffer.data();
  return ReadStored(TransferLayout(*this), Frames, Count);
}

const uint8_t* TExtWaveFile::ReadStored(const TSampleLayout& Layout, uint32_t* Frames,
                                        std::size_t Count) {
  std::vector<std::size_t> Sizes(Count);
  std::size_t Total = 0;
  for (std::size_t I = 0; I < Count; ++I)
    Total += Sizes[I] = BlockBytes(*this, Frames[I]);
  uint8_t* Buffer = Scratch(ConvBuffer, Total);
  CountFrames(detail::ReadOrRaise(FileHandle, Buffer, Total, ReadMessage(Layout)), Sizes,
              nBlockAlign, Frames);
  CheckChannels(Layout, nChannels, Frames[0] != 0);
  return Buffer;
}

uint32_t TExtWaveFile::ReadStoredAt(off_t Offset, uint32_t Frames, uint8_t* Stored) const {
  const TSampleLayout Layout = TransferLayout(*this);
  const std::size_t Bytes = BlockBytes(*this, Frames);
  const ssize_t Got = FileHandle.ReadFullAt(Stored, Bytes, Offset);
  if (Got < 0)
    detail::RaiseIo(ReadMessage(Layout), EInOutError::Input);
  const auto Whole = static_cast<uint32_t>(static_cast<std::size_t>(Got) / nBlockAlign);
  CheckChannels(Layout, nChannels, Whole != 0);
  return Whole;
}

// The bytes of the blocks' frames, checked: the byte count of each block, the channels of any
// frame to be written.
static std::size_t CheckedTotal(const TExtWaveFile& W, const TSampleLayout& Layout,
                                const uint32_t* Frames, std::size_t Count) {
  std::size_t Total = 0;
  for (std::size_t I = 0; I < Count; ++I) {
    const std::size_t S = BlockBytes(W, Frames[I]);
    CheckChannels(Layout, W.nChannels, S != 0);
    Total += S;
  }
  return Total;
}

void TExtWaveFile::WriteBlocks(const float* const* Blocks, const uint32_t* Frames,
                               std::size_t Count) {
  if (Count == 0)
    return;
  const TSampleLayout Layout = TransferLayout(*this);
  if (Layout.IsFloat()) {
    std::vector<iovec> Pieces;
    Pieces.reserve(Count);
    for (std::size_t I = 0; I < Count; ++I)
      Pieces.push_back({const_cast<float*>(Blocks[I]), BlockBytes(*this, Frames[I])});
    detail::WriteOrRaise(FileHandle, Pieces.data(), Pieces.size(), WriteMessage(Layout));
    return;
  }
  uint8_t* Buffer = Scratch(ConvBuffer, CheckedTotal(*this, Layout, Frames, Count));
  std::size_t Offset = 0;
  try {
    for (std::size_t I = 0; I < Count; ++I) {
      Layout.Encode(Blocks[I], Buffer + Offset, static_cast<std::size_t>(Frames[I]) * nChannels);
      Offset += BlockBytes(*this, Frames[I]);
    }
  } catch (...) {
    detail::WriteOrRaise(FileHandle, Buffer, Offset, WriteMessage(Layout)); // the blocks before
    throw;
  }
  detail::WriteOrRaise(FileHandle, Buffer, Offset, WriteMessage(Layout));
}

void TExtWaveFile::WriteStoredBlocks(const uint8_t* Stored, const uint32_t* Frames,
                                     std::size_t Count, std::size_t Whole) {
  if (Count == 0)
    return;
  const TSampleLayout Layout = TransferLayout(*this);
  std::size_t Bytes = CheckedTotal(*this, Layout, Frames, Count);
  if (Whole < Count) {
    Bytes = 0;
    for (std::size_t I = 0; I < Whole; ++I)
      Bytes += BlockBytes(*this, Frames[I]);
  }
  detail::WriteOrRaise(FileHandle, Stored, Bytes, WriteMessage(Layout));
}

float TExtWaveFile::DecodeSample(uint32_t Word) const {
  return WordLayout(*this).Decode(Word);
}

uint32_t TExtWaveFile::EncodeSample(float Value) const {
  return WordLayout(*this).Encode(Value);
}

} // namespace ampliva
