// FileHandle: one owned POSIX descriptor, with transfers that loop over short counts and EINTR.
#include "FileHandle.h"

#include "WaveErrors.h"
#include "format/WaveInternal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <unistd.h>

namespace ampliva {

FileHandle& FileHandle::operator=(FileHandle&& Other) noexcept {
  if (this != &Other) {
    Close();
    Fd_ = Other.Release();
  }
  return *this;
}

int FileHandle::Release() {
  int Fd = Fd_;
  Fd_ = -1;
  return Fd;
}

void FileHandle::Close() {
  if (Fd_ >= 0) {
    // The descriptor is gone after close() whatever it returns (EINTR included on Linux).
    ::close(Fd_);
    Fd_ = -1;
  }
}

// Largest count handed to one read() or write(): Linux moves at most 0x7ffff000 bytes per call.
static constexpr std::size_t MaxPiece = 0x40000000;

// The one transfer loop of reads and writes: the pieces in order, over short transfers and
// EINTR, until all bytes have moved, the file ends (reads) or a call fails. Whole pieces go with
// one vectored call (up to IOV_MAX of them); a piece that a short transfer cut, or a last piece,
// goes with a plain call for its rest. Returns the bytes moved, or -1 (errno set).
template <bool Write> static ssize_t Transfer(int Fd, const iovec* Pieces, std::size_t Count) {
  std::size_t Total = 0;
  for (std::size_t I = 0; I < Count; ++I)
    Total += Pieces[I].iov_len;
  if (Total > static_cast<std::size_t>(SSIZE_MAX)) {
    errno = EINVAL;
    return -1;
  }
  std::size_t First = 0, Moved = 0, Done = 0; // Moved: bytes of Pieces[First] already moved
  while (Done < Total) {
    while (Pieces[First].iov_len == Moved) {
      ++First;
      Moved = 0;
    }
    ssize_t N;
    if (Moved > 0 || First + 1 == Count) {
      auto* Rest = static_cast<unsigned char*>(Pieces[First].iov_base) + Moved;
      const std::size_t Piece = std::min(Pieces[First].iov_len - Moved, MaxPiece);
      N = Write ? ::write(Fd, Rest, Piece) : ::read(Fd, Rest, Piece);
    } else {
      const int Calls = static_cast<int>(std::min<std::size_t>(Count - First, IOV_MAX));
      N = Write ? ::writev(Fd, Pieces + First, Calls) : ::readv(Fd, Pieces + First, Calls);
    }
    if (N < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    if (N == 0) {
      if (!Write)
        break; // end of the file: never an error
      // A device that stops taking bytes: an error, never a silent short write.
      errno = ENOSPC;
      return -1;
    }
    Done += static_cast<std::size_t>(N);
    for (auto Left = static_cast<std::size_t>(N); Left > 0;) {
      const std::size_t Taken = std::min(Left, Pieces[First].iov_len - Moved);
      Moved += Taken;
      Left -= Taken;
      if (Moved == Pieces[First].iov_len && Left > 0) {
        ++First;
        Moved = 0;
      }
    }
  }
  return static_cast<ssize_t>(Done);
}

ssize_t FileHandle::ReadFull(void* Buffer, std::size_t Count) {
  const iovec Whole{Buffer, Count};
  return Transfer<false>(Fd_, &Whole, 1);
}

ssize_t FileHandle::ReadFullAt(void* Buffer, std::size_t Count, off_t Position) const {
  if (Count > static_cast<std::size_t>(SSIZE_MAX)) {
    errno = EINVAL;
    return -1;
  }
  std::size_t Done = 0;
  while (Done < Count) {
    const ssize_t N =
        ::pread(Fd_, static_cast<unsigned char*>(Buffer) + Done, std::min(Count - Done, MaxPiece),
                Position + static_cast<off_t>(Done));
    if (N < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    if (N == 0)
      break; // the end of the file
    Done += static_cast<std::size_t>(N);
  }
  return static_cast<ssize_t>(Done);
}

ssize_t FileHandle::WriteFull(const void* Buffer, std::size_t Count) {
  const iovec Whole{const_cast<void*>(Buffer), Count};
  return Transfer<true>(Fd_, &Whole, 1);
}

ssize_t FileHandle::ReadFull(const iovec* Pieces, std::size_t Count) {
  return Transfer<false>(Fd_, Pieces, Count);
}

ssize_t FileHandle::WriteFull(const iovec* Pieces, std::size_t Count) {
  return Transfer<true>(Fd_, Pieces, Count);
}

off_t FileHandle::Seek(off_t Position) {
  return ::lseek(Fd_, Position, SEEK_SET);
}

off_t FileHandle::Position() const {
  return ::lseek(Fd_, 0, SEEK_CUR);
}

namespace detail {

void RaiseIo(const char* Message, EInOutError::TSide Side, const char* Reason) {
  throw EInOutError(Message, Side, errno, Reason ? Reason : "");
}

std::size_t ReadOrRaise(FileHandle& File, void* Buffer, std::size_t Count, const char* Message) {
  ssize_t R = File.ReadFull(Buffer, Count);
  if (R < 0)
    RaiseIo(Message, EInOutError::Input);
  return static_cast<std::size_t>(R);
}

std::size_t ReadOrRaise(FileHandle& File, const iovec* Pieces, std::size_t Count,
                        const char* Message) {
  ssize_t R = File.ReadFull(Pieces, Count);
  if (R < 0)
    RaiseIo(Message, EInOutError::Input);
  return static_cast<std::size_t>(R);
}

void WriteOrRaise(FileHandle& File, const void* Buffer, std::size_t Count, const char* Message) {
  if (File.WriteFull(Buffer, Count) < 0)
    RaiseIo(Message, EInOutError::Output);
}

void WriteOrRaise(FileHandle& File, const iovec* Pieces, std::size_t Count, const char* Message) {
  if (File.WriteFull(Pieces, Count) < 0)
    RaiseIo(Message, EInOutError::Output);
}

} // namespace detail
} // namespace ampliva
