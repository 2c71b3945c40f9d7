// A POSIX file descriptor with single ownership. Reads and writes share one loop over short
// transfers and EINTR, so callers see either the whole count, the end of the file, or an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <sys/uio.h>

namespace ampliva {

class FileHandle {
public:
  FileHandle() = default;
  explicit FileHandle(int Fd) : Fd_(Fd) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  FileHandle(FileHandle&& Other) noexcept : Fd_(Other.Release()) {}
  FileHandle& operator=(FileHandle&& Other) noexcept;

  bool IsOpen() const { return Fd_ >= 0; }
  int Fd() const { return Fd_; }
  int Release();
  void Close();

  // Reads until Count bytes have arrived or the file ends. Returns the bytes read, or -1 on an
  // error (errno set). The end of the file is never an error.
  ssize_t ReadFull(void* Buffer, std::size_t Count);
  // Fills the Count pieces in order, with as few calls as the system allows, until all are full
  // or the file ends. Returns the bytes read, or -1 on an error as ReadFull.
  ssize_t ReadFull(const iovec* Pieces, std::size_t Count);
  // ReadFull at an absolute position, which the handle's own position does not follow: threads
  // may read one file at once.
  ssize_t ReadFullAt(void* Buffer, std::size_t Count, off_t Position) const;
  // Writes all Count bytes. Returns Count, or -1 on any error (errno set), including a device
  // that stops taking bytes.
  ssize_t WriteFull(const void* Buffer, std::size_t Count);
  // Writes all bytes of the Count pieces, in order, with as few calls as the system allows (one
  // for up to IOV_MAX pieces taken whole; the rest of a piece cut by a short write goes with a
  // call of its own). Returns the bytes written, or -1 on any error as WriteFull; the bytes
  // before a failing call stay written.
  ssize_t WriteFull(const iovec* Pieces, std::size_t Count);
  // Absolute seek; returns the new position or -1.
  off_t Seek(off_t Position);
  // Current position, or -1.
  off_t Position() const;

private:
  int Fd_ = -1;
};

} // namespace ampliva
