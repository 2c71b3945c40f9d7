// FileHandle: one owned POSIX descriptor, with transfers that loop over short counts and EINTR.
#include "FileHandle.h"

#include "WaveErrors.h"
#include "WaveInternal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <unistd.h>
#include <vector>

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

ssize_t FileHandle::ReadFull(void* Buffer, std::size_t Count) {
  if (Count > static_cast<std::size_t>(SSIZE_MAX)) {
    errno = EINVAL;
    return -1;
  }
  auto* P = static_cast<unsigned char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    std::size_t Piece = Count - Done < MaxPiece ? Count - Done : MaxPiece;
    ssize_t R = ::read(Fd_, P + Done, Piece);
    if (R < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    if (R == 0)
      break; // end of the file: never an error
    Done += static_cast<std::size_t>(R);
  }
  return static_cast<ssize_t>(Done);
}

ssize_t FileHandle::WriteFull(const void* Buffer, std::size_t Count) {
  if (Count > static_cast<std::size_t>(SSIZE_MAX)) {
    errno = EINVAL;
    return -1;
  }
  const auto* P = static_cast<const unsigned char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    std::size_t Piece = Count - Done < MaxPiece ? Count - Done : MaxPiece;
    ssize_t W = ::write(Fd_, P + Done, Piece);
    if (W < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    if (W == 0) {
      // A device that stops taking bytes: an error, never a silent short write.
      errno = ENOSPC;
      return -1;
    }
    Done += static_cast<std::size_t>(W);
  }
  return static_cast<ssize_t>(Done);
}

// The vectored transfers: a short transfer leaves the rest in a copy of the list, the first piece
// shortened from the front and the ones before it dropped. Returns the bytes moved, or -1.
template <bool Write> static ssize_t TransferFull(int Fd, const iovec* Pieces, std::size_t Count) {
  std::size_t Total = 0;
  for (std::size_t I = 0; I < Count; ++I)
    Total += Pieces[I].iov_len;
  if (Total > static_cast<std::size_t>(SSIZE_MAX)) {
    errno = EINVAL;
    return -1;
  }
  std::vector<iovec> Rest(Pieces, Pieces + Count);
  std::size_t First = 0, Done = 0;
  while (Done < Total) {
    while (Rest[First].iov_len == 0)
      ++First;
    const int Calls = static_cast<int>(std::min<std::size_t>(Rest.size() - First, IOV_MAX));
    const ssize_t N =
        Write ? ::writev(Fd, Rest.data() + First, Calls) : ::readv(Fd, Rest.data() + First, Calls);
    if (N < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    if (N == 0) {
      if (!Write)
        break;        // end of the file: never an error
      errno = ENOSPC; // as WriteFull: a device that stops taking bytes
      return -1;
    }
    Done += static_cast<std::size_t>(N);
    for (auto Left = static_cast<std::size_t>(N); Left > 0;) {
      const std::size_t Taken = std::min(Left, Rest[First].iov_len);
      Rest[First].iov_base = static_cast<char*>(Rest[First].iov_base) + Taken;
      Rest[First].iov_len -= Taken;
      Left -= Taken;
      if (Rest[First].iov_len == 0 && Left > 0)
        ++First;
    }
  }
  return static_cast<ssize_t>(Done);
}

ssize_t FileHandle::ReadFull(const iovec* Pieces, std::size_t Count) {
  return TransferFull<false>(Fd_, Pieces, Count);
}

ssize_t FileHandle::WriteFull(const iovec* Pieces, std::size_t Count) {
  return TransferFull<true>(Fd_, Pieces, Count);
}

off_t FileHandle::Seek(off_t Position) {
  return ::lseek(Fd_, Position, SEEK_SET);
}

off_t FileHandle::Position() const {
  return ::lseek(Fd_, 0, SEEK_CUR);
}

namespace detail {

void RaiseIo(const char* Message) {
  throw EInOutError(Message);
}

std::size_t ReadOrRaise(FileHandle& File, void* Buffer, std::size_t Count, const char* Message) {
  ssize_t R = File.ReadFull(Buffer, Count);
  if (R < 0)
    RaiseIo(Message);
  return static_cast<std::size_t>(R);
}

std::size_t ReadOrRaise(FileHandle& File, const iovec* Pieces, std::size_t Count,
                        const char* Message) {
  ssize_t R = File.ReadFull(Pieces, Count);
  if (R < 0)
    RaiseIo(Message);
  return static_cast<std::size_t>(R);
}

void WriteOrRaise(FileHandle& File, const void* Buffer, std::size_t Count, const char* Message) {
  if (File.WriteFull(Buffer, Count) < 0)
    RaiseIo(Message);
}

void WriteOrRaise(FileHandle& File, const iovec* Pieces, std::size_t Count, const char* Message) {
  if (File.WriteFull(Pieces, Count) < 0)
    RaiseIo(Message);
}

} // namespace detail
} // namespace ampliva
