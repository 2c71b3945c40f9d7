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

// The header's bytes through one buffer, so that a header of many small chunks costs a system
// call per buffer, not two per chunk. Only a regular file is read ahead: the descriptor is put
// back at the logical position when the walk ends. A stream is read byte-exact, unbuffered, as
// nothing read ahead could be given back to it.
class THeaderStream {
public:
  THeaderStream(ampliva::FileHandle& File, bool Buffered) : File_(File) {
    if (Buffered)
      Buffer_.resize(1 << 16);
  }

  // The offset of the next byte the walk reads.
  int64_t Position() const { return Pos_; }

  // Up to Count bytes (fewer only at the end of the file); a read error raises Message.
  std::size_t Read(void* Target, std::size_t Count, const char* Message) {
    auto* Out = static_cast<uint8_t*>(Target);
    std::size_t Done = 0;
    if (Buffer_.empty()) {
      Done = detail::ReadOrRaise(File_, Out, Count, Message);
    } else {
      while (Done < Count) {
        if (Begin_ == End_) {
          if (Count - Done >= Buffer_.size()) { // a large body goes straight to its place
            Done += detail::ReadOrRaise(File_, Out + Done, Count - Done, Message);
            Begin_ = End_ = 0; // the buffer no longer stands just before the position
            break;
          }
          Begin_ = 0;
          End_ = detail::ReadOrRaise(File_, Buffer_.data(), Buffer_.size(), Message);
          if (End_ == 0)
            break;
        }
        const std::size_t Take = std::min(Count - Done, End_ - Begin_);
        std::memcpy(Out + Done, Buffer_.data() + Begin_, Take);
        Begin_ += Take;
        Done += Take;
      }
    }
    Pos_ += static_cast<int64_t>(Done);
    return Done;
  }

  // Moves to the absolute offset Pos: inside the buffer when it holds it, else by a seek, whose
  // failure raises Message. A position past the end of the file is no error; reads there
  // deliver nothing.
  void MoveTo(int64_t Pos, const char* Message) {
    if (Pos == Pos_)
      return;
    const int64_t BufferStart = Pos_ - static_cast<int64_t>(Begin_);
    const int64_t BufferEnd = Pos_ + static_cast<int64_t>(End_ - Begin_);
    if (End_ > 0 && Pos >= BufferStart && Pos <= BufferEnd) {
      Begin_ = static_cast<std::size_t>(Pos - BufferStart);
    } else {
      if (File_.Seek(static_cast<off_t>(Pos)) < 0)
        detail::RaiseIo(Message);
      Begin_ = End_ = 0;
    }
    Pos_ = Pos;
  }

  // Puts the descriptor at the logical position: the bytes read ahead belong to the data.
  void Settle(const char* Message) {
    if (Begin_ != End_ && File_.Seek(static_cast<off_t>(Pos_)) < 0)
      detail::RaiseIo(Message);
    Begin_ = End_ = 0;
  }

private:
  ampliva::FileHandle& File_;
  std::vector<uint8_t> Buffer_; // empty: unbuffered
  std::size_t Begin_ = 0;       // next unread byte in Buffer_
  std::size_t End_ = 0;         // end of the valid bytes in Buffer_
  int64_t Pos_ = 0;             // file offset of the next byte the walk reads
};

// Reads the body of another chunk into the last chunk of Chunks: the declared Size bytes, or the
// ones the file still holds. Known remaining length (regular files): room
// for at most that many bytes and one read. Unknown length: piece by piece.
void ReadChunkBody(THeaderStream& Stream, uint32_t Size, int64_t Remaining, int64_t FileLength,
                   TChunkList& Chunks) {
  const uint64_t Limit = FileLength < 0 ? uint64_t{Size} * 2 : static_cast<uint64_t>(FileLength);
  auto Read = [&](std::size_t Want) {
    uint8_t* Room;
    try {
      Room = Chunks.GrowLastBody(Want, Limit);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
    const std::size_t Got = Stream.Read(Room, Want, MsgChunkData);
    Chunks.ShrinkLastBody(Want - Got);
    return Got;
  };
  if (Remaining >= 0) {
    Read(static_cast<std::size_t>(std::min<int64_t>(Size, Remaining)));
    return;
  }
  uint64_t Got = 0;
  while (Got < Size) {
    const std::size_t Piece = static_cast<std::size_t>(std::min<uint64_t>(Size - Got, StreamPiece));
    const std::size_t R = Read(Piece);
    Got += R;
    if (R < Piece)
      break;
  }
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
  THeaderStream Stream(FileHandle, FileLength >= 0);

  // 2./3. The 12-byte RIFF header; missing bytes stay zero.
  uint8_t Head[12] = {};
  Stream.Read(Head, sizeof Head, MsgRiffHeader);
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
    if (Stream.Read(Id, 4, MsgChunkId) < 4)
      throw EWaveError(MsgNoData);
    if (Stream.Read(SizeBytes, 4, MsgChunkSize) < 4)
      throw EWaveError(MsgNoData);
    const char* IdText = reinterpret_cast<const char*>(Id);
    uint32_t Size = detail::Get32(SizeBytes);
    int64_t BodyStart = Pos + 8;

    if (detail::SameId(IdText, "data")) {
      // 4.3 The walk ends at the first sample byte.
      std::memcpy(DataId, Id, 4);
      DataSize = Size;
      Stream.Settle(MsgChunkId);
      return true;
    }

    if (detail::SameId(IdText, "fmt ")) {
      // 5. The format chunk. A short read leaves the bytes that did not arrive as they were, so
      //    fields that the chunk doesn't supply keep their values.
      std::memcpy(FmtId, Id, 4);
      FmtSize = Size;

      detail::TBasicFormat Basic(wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec,
                                 nBlockAlign);
      Stream.Read(Basic.Bytes, 14, MsgFormat);
      Basic.Unpack(wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec, nBlockAlign);

      // 5.3 The bits of a 14-byte chunk: nBlockAlign x 8 / nChannels ("Division by zero" for no
      //     channels, "Range check error" above 65535).
      wBitsPerSample =
          CheckedNarrow<uint16_t>(CheckedDiv<uint32_t>(uint32_t{nBlockAlign} * 8u, nChannels));

      uint8_t Two[2];
      if (FmtSize > 14) { // 5.4
        detail::Put16(Two, wBitsPerSample);
        Stream.Read(Two, 2, MsgBits);
        wBitsPerSample = detail::Get16(Two);
      }
      if (FmtSize > 16) { // 5.5
        detail::Put16(Two, cbSize);
        Stream.Read(Two, 2, MsgCbSize);
        cbSize = detail::Get16(Two);
      }
      if (wFormatTag == WAVE_FORMAT_EXTENSIBLE) { // 5.6: both bit counts as stored
        uint8_t Ext[22];
        detail::Put16(Ext, wValidBitsPerSample);
        detail::Put32(Ext + 2, dwChannelMask);
        std::memcpy(Ext + 6, SubFormat, 16);
        Stream.Read(Ext, 22, MsgExtensible);
        wValidBitsPerSample = detail::Get16(Ext);
        dwChannelMask = detail::Get32(Ext + 2);
        std::memcpy(SubFormat, Ext + 6, 16);
      } else { // 5.7 the container rule
        detail::ApplyContainerRule(wBitsPerSample, wValidBitsPerSample);
      }
    } else {
      // 4.4 Another chunk: kept with its declared size and the body bytes the file holds.
      try {
        Riff->Chunks.Add(IdText, Size);
      } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
      }
      int64_t Remaining = FileLength < 0 ? -1 : std::max<int64_t>(0, FileLength - BodyStart);
      ReadChunkBody(Stream, Size, Remaining, FileLength, Riff->Chunks);
    }

    // 4.5 On at the chunk's declared end: body start + size + a pad byte for an odd size.
    Pos = BodyStart + static_cast<int64_t>(Size) + static_cast<int64_t>(Size & 1u);
    Stream.MoveTo(Pos, MsgChunkId);
  }
}

} // namespace ampliva
