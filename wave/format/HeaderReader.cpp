// LoadHeader and the chunk walk: one walk over the bytes of a header, from either of two sources,
// an open file or bytes in memory.
#include "CheckedMath.h"
#include "WaveEngine.h"
#include "format/WaveInternal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <span>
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
constexpr const char* MsgTwoFormats = "More than one format chunk.";

// A source of header bytes offers Read (up to Count bytes, fewer only at its end; a failed read
// raises Message), MoveTo (an absolute offset; past the end is no error, reads there deliver
// nothing), Settle (the walk has ended at the first sample byte), Position and CanMove (false for
// a stream, whose chunk bodies must be read to pass them).

// A file's header bytes through one buffer, so that a header of many small chunks costs a system
// call per buffer, not two per chunk. Only a regular file is read ahead: the descriptor is put
// back at the logical position when the walk ends. A stream is read byte-exact, unbuffered, as
// nothing read ahead could be given back to it.
class TFileSource {
public:
  TFileSource(ampliva::FileHandle& File, bool Buffered) : File_(File) {
    if (Buffered)
      Buffer_.resize(1 << 16);
  }

  bool CanMove() const { return !Buffer_.empty(); }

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
        detail::RaiseIo(Message, EInOutError::Input);
      Begin_ = End_ = 0;
    }
    Pos_ = Pos;
  }

  // Puts the descriptor at the logical position: the bytes read ahead belong to the data.
  void Settle(const char* Message) {
    if (Begin_ != End_ && File_.Seek(static_cast<off_t>(Pos_)) < 0)
      detail::RaiseIo(Message, EInOutError::Input);
    Begin_ = End_ = 0;
  }

private:
  ampliva::FileHandle& File_;
  std::vector<uint8_t> Buffer_; // empty: unbuffered
  std::size_t Begin_ = 0;       // next unread byte in Buffer_
  std::size_t End_ = 0;         // end of the valid bytes in Buffer_
  int64_t Pos_ = 0;             // file offset of the next byte the walk reads
};

// A header's bytes in memory: read as the same bytes in a regular file would be.
class TMemorySource {
public:
  explicit TMemorySource(std::span<const uint8_t> Bytes) : Bytes_(Bytes) {}

  bool CanMove() const { return true; }
  int64_t Position() const { return Pos_; }

  std::size_t Read(void* Target, std::size_t Count, const char*) {
    const auto Size = static_cast<int64_t>(Bytes_.size());
    const std::size_t Take =
        Pos_ >= Size ? 0 : std::min(Count, static_cast<std::size_t>(Size - Pos_));
    if (Take > 0) // an empty span may have no data pointer
      std::memcpy(Target, Bytes_.data() + Pos_, Take);
    Pos_ += static_cast<int64_t>(Take);
    return Take;
  }
  void MoveTo(int64_t Pos, const char*) { Pos_ = Pos; }
  void Settle(const char*) {}

private:
  std::span<const uint8_t> Bytes_;
  int64_t Pos_ = 0; // offset of the next byte the walk reads; may lie past the end
};

// Passes over the body of another chunk in a stream, reading what arrives of its declared Size
// bytes into a small scratch buffer: a stream cannot seek, and nothing keeps the body.
template <typename TSource> void DiscardBody(TSource& Stream, uint32_t Size) {
  std::array<uint8_t, 1 << 16> Scratch;
  uint64_t Left = Size;
  while (Left > 0) {
    const std::size_t Piece = static_cast<std::size_t>(std::min<uint64_t>(Left, Scratch.size()));
    const std::size_t Got = Stream.Read(Scratch.data(), Piece, MsgChunkData);
    Left -= Got;
    if (Got < Piece)
      break;
  }
}

// The one walk over a header's bytes: the RIFF header, then chunk after chunk up to the data
// chunk's header, where Source is left at the first sample byte.
template <typename TSource> void WalkHeader(TExtWaveFile& W, TSource& Source) {
  // The 12-byte RIFF header; missing bytes stay zero.
  uint8_t Head[12] = {};
  Source.Read(Head, sizeof Head, MsgRiffHeader);
  std::memcpy(W.Riff->RiffId, Head, 4);
  W.Riff->RiffSize = detail::Get32(Head + 4);
  std::memcpy(W.Riff->WaveId, Head + 8, 4);
  if (!detail::SameId(W.Riff->RiffId, "RIFF") || !detail::SameId(W.Riff->WaveId, "WAVE"))
    throw EWaveError("Not a RIFF WAVE file");

  // The chunk walk. Pos is the offset of the next chunk header, in 64 bits.
  int64_t Pos = 12;
  bool FormatSeen = false;
  for (;;) {
    // Identifier and size. A header that the file no longer holds in full ends the walk.
    uint8_t Id[4];
    uint8_t SizeBytes[4];
    if (Source.Read(Id, 4, MsgChunkId) < 4)
      throw EWaveError(MsgNoData);
    if (Source.Read(SizeBytes, 4, MsgChunkSize) < 4)
      throw EWaveError(MsgNoData);
    const char* IdText = reinterpret_cast<const char*>(Id);
    uint32_t Size = detail::Get32(SizeBytes);
    int64_t BodyStart = Pos + 8;

    if (detail::SameId(IdText, "data")) {
      // The walk ends at the first sample byte.
      std::memcpy(W.DataId, Id, 4);
      W.DataSize = Size;
      Source.Settle(MsgChunkId);
      return;
    }

    if (detail::SameId(IdText, "fmt ") && W.StrictHeader) {
      // The format chunk as written: one, and nothing read past its declared end. A file that
      // ends inside it cannot hold a data chunk after it.
      if (FormatSeen)
        throw EWaveError(MsgTwoFormats);
      FormatSeen = true;
      uint8_t Body[detail::StrictFormatBytes] = {};
      const std::size_t Want = std::min<std::size_t>(Size, sizeof Body);
      if (Source.Read(Body, Want, MsgFormat) < Want)
        throw EWaveError(MsgNoData);
      if (!Source.CanMove() && Size > Want)
        DiscardBody(Source, static_cast<uint32_t>(Size - Want));
      detail::ReadStrictFormat(W, Size, Body);
    } else if (detail::SameId(IdText, "fmt ")) {
      // The format chunk. A short read leaves the bytes that did not arrive as they were, so
      // fields that the chunk doesn't supply keep their values.
      std::memcpy(W.FmtId, Id, 4);
      W.FmtSize = Size;

      detail::TBasicFormat Basic(W.wFormatTag, W.nChannels, W.nSamplesPerSec, W.nAvgBytesPerSec,
                                 W.nBlockAlign);
      Source.Read(Basic.Bytes, 14, MsgFormat);
      Basic.Unpack(W.wFormatTag, W.nChannels, W.nSamplesPerSec, W.nAvgBytesPerSec, W.nBlockAlign);

      // The bits of a 14-byte chunk: nBlockAlign x 8 / nChannels ("Division by zero" for no
      // channels, "Range check error" above 65535).
      W.wBitsPerSample =
          CheckedNarrow<uint16_t>(CheckedDiv<uint32_t>(uint32_t{W.nBlockAlign} * 8u, W.nChannels));

      uint8_t Two[2];
      if (W.FmtSize > 14) { // the bits as stored
        detail::Put16(Two, W.wBitsPerSample);
        Source.Read(Two, 2, MsgBits);
        W.wBitsPerSample = detail::Get16(Two);
      }
      if (W.FmtSize > 16) {
        detail::Put16(Two, W.cbSize);
        Source.Read(Two, 2, MsgCbSize);
        W.cbSize = detail::Get16(Two);
      }
      if (W.wFormatTag == WAVE_FORMAT_EXTENSIBLE) { // both bit counts as stored
        detail::TExtensibleFormat Ext(W.wValidBitsPerSample, W.dwChannelMask, W.SubFormat);
        Source.Read(Ext.Bytes, 22, MsgExtensible);
        Ext.Unpack(W.wValidBitsPerSample, W.dwChannelMask, W.SubFormat);
      } else {
        detail::ApplyContainerRule(W.wBitsPerSample, W.wValidBitsPerSample);
      }
    } else {
      // Another chunk: counted (the first few kept with their sizes), its body passed over.
      W.Riff->Chunks.Add(IdText, Size);
      if (!Source.CanMove())
        DiscardBody(Source, Size);
    }

    // On at the chunk's declared end: body start + size + a pad byte for an odd size.
    Pos = BodyStart + static_cast<int64_t>(Size) + static_cast<int64_t>(Size & 1u);
    Source.MoveTo(Pos, MsgChunkId);
  }
}

} // namespace

void TExtWaveFile::LoadHeader(const std::string& FileName) {
  // A failed open surfaces as the failure of the first read.
  LoadHeader(ampliva::FileHandle(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC)));
}

void TExtWaveFile::LoadHeader(ampliva::FileHandle File) {
  // Read-only with the sequential-access hint. Writers are kept off the file by SaveHeader's
  // same-file test.
  FileHandle = std::move(File);
  if (!FileHandle.IsOpen())
    detail::RaiseIo(MsgRiffHeader, EInOutError::Input);
  (void)::posix_fadvise(FileHandle.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);

  // Only a regular file is read ahead and moved in; a stream (pipe, character device) is read
  // byte-exact.
  struct stat St;
  const bool Regular = ::fstat(FileHandle.Fd(), &St) == 0 && S_ISREG(St.st_mode);
  TFileSource Source(FileHandle, Regular);
  WalkHeader(*this, Source);
}

void TExtWaveFile::LoadHeader(std::span<const uint8_t> Bytes, std::size_t* DataStart) {
  FileHandle.Close();
  TMemorySource Source(Bytes);
  WalkHeader(*this, Source);
  if (DataStart)
    *DataStart = static_cast<std::size_t>(Source.Position());
}

// namespace ampliva

} // namespace ampliva
