// LoadHeader and the chunk walk.
#include "CheckedMath.h"
#include "WaveEngine.h"
#include "WaveInternal.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace ampliva {

namespace {

constexpr const char* MsgRiffHeader = "File I/O error reading RIFF header.";
constexpr const char* MsgChunkId = "File I/O error reading chunk ID.";
constexpr const char* MsgChunkSize = "File I/O error reading chunk size.";
constexpr const char* MsgFormat = "File I/O error reading format chunk.";
constexpr const char* MsgBits = "File I/O error reading extended format chunk.";
constexpr const char* MsgCbSize = "File I/O error reading format chunk extra data size.";
constexpr const char* MsgExtensible = "File I/O error reading extensible format data.";
constexpr const char* MsgChunkData = "File I/O error reading chunk data.";
constexpr const char* MsgNoData = "No data chunk found.";

// Piece size for chunk bodies of files whose length is unknown (pipes, character devices): the
// body grows as bytes arrive, so a declared size never allocates more than what is there.
constexpr std::size_t StreamPiece = 1 << 20;

void Grow(std::vector<uint8_t>& Data, std::size_t Size) {
  try {
    Data.resize(Size);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  } catch (const std::length_error&) {
    throw EOutOfMemory();
  }
}

// Reads the body of another chunk into Data: the declared Size bytes, or the ones the file still
// holds. Returns the bytes read. Known remaining length (regular files): one allocation of at
// most that many bytes and one read. Unknown length: piece by piece.
uint64_t ReadChunkBody(FileHandle& File, uint32_t Size, int64_t Remaining,
                       std::vector<uint8_t>& Data) {
  if (Remaining >= 0) {
    std::size_t Want = static_cast<std::size_t>(std::min<int64_t>(Size, Remaining));
    Grow(Data, Want);
    std::size_t Got = detail::ReadOrRaise(File, Data.data(), Want, MsgChunkData);
    Data.resize(Got);
    return Got;
  }
  std::size_t Got = 0;
  while (Got < Size) {
    std::size_t Piece = std::min<std::size_t>(Size - Got, StreamPiece);
    Grow(Data, Got + Piece);
    std::size_t R = detail::ReadOrRaise(File, Data.data() + Got, Piece, MsgChunkData);
    Got += R;
    if (R < Piece)
      break;
  }
  Data.resize(Got);
  return Got;
}

} // namespace

bool TExtWaveFile::LoadHeader(const std::string& FileName) {
  // 1. Open read-only (a failed open surfaces as the failure of the first read) with the
  //    sequential-access hint. Writers are kept off the file by SaveHeader's same-file test.
  FileHandle = ampliva::FileHandle(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (!FileHandle.IsOpen())
    detail::RaiseIo(MsgRiffHeader);
  (void)::posix_fadvise(FileHandle.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);

  // The file's length bounds every allocation for a chunk body; unknown (-1) for streams.
  int64_t FileLength = -1;
  struct stat St;
  if (::fstat(FileHandle.Fd(), &St) == 0 && S_ISREG(St.st_mode))
    FileLength = St.st_size;

  // 2./3. The 12-byte RIFF header; missing bytes stay zero.
  uint8_t Head[12] = {};
  detail::ReadOrRaise(FileHandle, Head, sizeof Head, MsgRiffHeader);
  std::memcpy(Riff->RiffId, Head, 4);
  Riff->RiffSize = detail::Get32(Head + 4);
  std::memcpy(Riff->WaveId, Head + 8, 4);
  if (!detail::SameId(Riff->RiffId, "RIFF") || !detail::SameId(Riff->WaveId, "WAVE"))
    throw EWaveError("Not a RIFF WAVE file");

  // 4. The chunk walk. Pos is the offset of the next chunk header, in 64 bits.
  int64_t Pos = 12;
  for (;;) {
    // 4.1 Identifier and size. A header that the file no longer holds in full ends the walk.
    uint8_t Id[4];
    uint8_t SizeBytes[4];
    if (detail::ReadOrRaise(FileHandle, Id, 4, MsgChunkId) < 4)
      throw EWaveError(MsgNoData);
    if (detail::ReadOrRaise(FileHandle, SizeBytes, 4, MsgChunkSize) < 4)
      throw EWaveError(MsgNoData);
    const char* IdText = reinterpret_cast<const char*>(Id);
    uint32_t Size = detail::Get32(SizeBytes);
    int64_t BodyStart = Pos + 8;
    int64_t Here = BodyStart; // where the file position is now

    if (detail::SameId(IdText, "data")) {
      // 4.3 The walk ends at the first sample byte.
      std::memcpy(DataId, Id, 4);
      DataSize = Size;
      return true;
    }

    if (detail::SameId(IdText, "fmt ")) {
      // 5. The format chunk. A short read leaves the bytes that did not arrive as they were, so
      //    fields that the chunk doesn't supply keep their values.
      std::memcpy(FmtId, Id, 4);
      FmtSize = Size;

      detail::TBasicFormat Basic(wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec,
                                 nBlockAlign);
      Here += detail::ReadOrRaise(FileHandle, Basic.Bytes, 14, MsgFormat);
      Basic.Unpack(wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec, nBlockAlign);

      // 5.3 The bits of a 14-byte chunk: nBlockAlign x 8 / nChannels ("Division by zero" for no
      //     channels, "Range check error" above 65535).
      wBitsPerSample =
          CheckedNarrow<uint16_t>(CheckedDiv<uint32_t>(uint32_t{nBlockAlign} * 8u, nChannels));

      uint8_t Two[2];
      if (FmtSize > 14) { // 5.4
        detail::Put16(Two, wBitsPerSample);
        Here += detail::ReadOrRaise(FileHandle, Two, 2, MsgBits);
        wBitsPerSample = detail::Get16(Two);
      }
      if (FmtSize > 16) { // 5.5
        detail::Put16(Two, cbSize);
        Here += detail::ReadOrRaise(FileHandle, Two, 2, MsgCbSize);
        cbSize = detail::Get16(Two);
      }
      if (wFormatTag == WAVE_FORMAT_EXTENSIBLE) { // 5.6: both bit counts as stored
        uint8_t Ext[22];
        detail::Put16(Ext, wValidBitsPerSample);
        detail::Put32(Ext + 2, dwChannelMask);
        std::memcpy(Ext + 6, SubFormat, 16);
        Here += detail::ReadOrRaise(FileHandle, Ext, 22, MsgExtensible);
        wValidBitsPerSample = detail::Get16(Ext);
        dwChannelMask = detail::Get32(Ext + 2);
        std::memcpy(SubFormat, Ext + 6, 16);
      } else { // 5.7 the container rule
        detail::ApplyContainerRule(wBitsPerSample, wValidBitsPerSample);
      }
    } else {
      // 4.4 Another chunk: kept with its declared size and the body bytes the file holds.
      TChunk& Chunk = Riff->Chunks.emplace_back();
      std::memcpy(Chunk.ChunkId, Id, 4);
      Chunk.ChunkSize = Size;
      int64_t Remaining = FileLength < 0 ? -1 : std::max<int64_t>(0, FileLength - BodyStart);
      Here += static_cast<int64_t>(ReadChunkBody(FileHandle, Size, Remaining, Chunk.ChunkData));
    }

    // 4.5 On at the chunk's declared end: body start + size + a pad byte for an odd size.
    Pos = BodyStart + static_cast<int64_t>(Size) + static_cast<int64_t>(Size & 1u);
    if (Pos != Here && FileHandle.Seek(static_cast<off_t>(Pos)) < 0)
      detail::RaiseIo(MsgChunkId);
  }
}

} // namespace ampliva
