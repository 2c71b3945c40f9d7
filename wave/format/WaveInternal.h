// Internal helpers of the WaveEngine unit: little-endian field access, the one mapping of failed
// file transfers to their messages, the container rule and the same-file test. Not part of the
// interface that the console program uses.
#pragma once

#include "FileHandle.h"
#include "WaveErrors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>

namespace ampliva {
class TExtWaveFile;
}

namespace ampliva::detail {

// --- little-endian fields (RIFF numbers are little-endian whatever the host) ---
inline uint16_t Get16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | (P[1] << 8));
}
inline uint32_t Get32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) |
         (static_cast<uint32_t>(P[2]) << 16) | (static_cast<uint32_t>(P[3]) << 24);
}
inline void Put16(uint8_t* P, uint16_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
}
inline void Put32(uint8_t* P, uint32_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
  P[2] = static_cast<uint8_t>(V >> 16);
  P[3] = static_cast<uint8_t>(V >> 24);
}
// The 14 basic bytes of a format chunk in file layout: tag, channels, rate, byte rate, block align.
struct TBasicFormat {
  uint8_t Bytes[14];
  TBasicFormat(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint32_t ByteRate, uint16_t Align) {
    Put16(Bytes, Tag);
    Put16(Bytes + 2, Channels);
    Put32(Bytes + 4, Rate);
    Put32(Bytes + 8, ByteRate);
    Put16(Bytes + 12, Align);
  }
  void Unpack(uint16_t& Tag, uint16_t& Channels, uint32_t& Rate, uint32_t& ByteRate,
              uint16_t& Align) const {
    Tag = Get16(Bytes);
    Channels = Get16(Bytes + 2);
    Rate = Get32(Bytes + 4);
    ByteRate = Get32(Bytes + 8);
    Align = Get16(Bytes + 12);
  }
};

// The 22 extensible bytes of a format chunk in file layout: significant bits, channel mask,
// sub-format.
struct TExtensibleFormat {
  uint8_t Bytes[22];
  TExtensibleFormat(uint16_t Valid, uint32_t ChannelMask, const uint8_t (&SubFormat)[16]) {
    Put16(Bytes, Valid);
    Put32(Bytes + 2, ChannelMask);
    std::memcpy(Bytes + 6, SubFormat, 16);
  }
  void Unpack(uint16_t& Valid, uint32_t& ChannelMask, uint8_t (&SubFormat)[16]) const {
    Valid = Get16(Bytes);
    ChannelMask = Get32(Bytes + 2);
    std::memcpy(SubFormat, Bytes + 6, 16);
  }
};

// --- the strict reading of a format chunk (StrictFormat.cpp) ---
// The bytes of a format chunk that the strict reading takes: the extensible chunk's 40.
inline constexpr std::size_t StrictFormatBytes = 40;
// Checks a format chunk of Size declared bytes, whose first min(Size, StrictFormatBytes) bytes
// are Body (the rest zero), and takes its fields into W (TExtWaveFile::StrictHeader): a chunk
// shorter than its tag needs or whose cbSize disagrees with its length raises EWaveError naming
// the fault.
void ReadStrictFormat(TExtWaveFile& W, uint32_t Size, const uint8_t (&Body)[StrictFormatBytes]);

inline bool SameId(const char* A, const char* B) {
  return std::memcmp(A, B, 4) == 0;
}

// --- file transfers with their messages ---
// The single place where a failed POSIX transfer becomes an EInOutError; the caller passes the
// message text of the transfer that failed.
[[noreturn]] void RaiseIo(const char* Message, EInOutError::TSide Side = EInOutError::Unknown,
                          const char* Reason = nullptr);
// Reads up to Count bytes (fewer only at the end of the file); returns the bytes that arrived.
// A real read error (read returning -1) raises EInOutError(Message).
std::size_t ReadOrRaise(FileHandle& File, void* Buffer, std::size_t Count, const char* Message);
// The same for Count pieces, filled in order.
std::size_t ReadOrRaise(FileHandle& File, const iovec* Pieces, std::size_t Count,
                        const char* Message);
// Writes all Count bytes; any failure (including a device that is full) raises
// EInOutError(Message).
void WriteOrRaise(FileHandle& File, const void* Buffer, std::size_t Count, const char* Message);
// The same for the bytes of Count pieces, in order.
void WriteOrRaise(FileHandle& File, const iovec* Pieces, std::size_t Count, const char* Message);

// --- the container rule (also applied by the header writer after it writes) ---
// If Bits is 8 or more, Valid takes its value and Bits becomes the nearest multiple of 8 that is
// not smaller: ((Valid - 1) div 8 + 1) x 8. Below 8 neither field changes.
inline void ApplyContainerRule(uint16_t& Bits, uint16_t& Valid) {
  if (Bits >= 8) {
    Valid = Bits;
    Bits = static_cast<uint16_t>(((Valid - 1) / 8 + 1) * 8);
  }
}

// --- same-file protection (SameFile.cpp) ---
// True when the file behind Fd (same st_dev and st_ino) is also open for reading through another
// descriptor of this process. Only files with stored content (regular files, block devices)
// can match; streams such as /dev/null or a pipe never do.
bool HeldOpenForReading(int Fd);
// The same for the file that Target describes (a stat result); the descriptor Fd, if any, is not
// counted. OwnOnly counts only the descriptors this process opened itself (the input), not
// those it inherited (told apart by close-on-exec, which every file it opens carries).
bool HeldOpenForReading(const struct stat& Target, int Fd = -1, bool OwnOnly = false);

} // namespace ampliva::detail
