// SaveHeader: the create (with the overwrite check, in OutputPlacement) and the exact 44- and
// 68-byte headers.
//
// Layout, all numbers little-endian. FmtSize 16 (tags 1 and 3), 44 bytes:
//    0 "RIFF" | 4 RiffSize | 8 "WAVE" | 12 "fmt " | 16 FmtSize | 20 wFormatTag | 22 nChannels
//   24 nSamplesPerSec | 28 nAvgBytesPerSec | 32 nBlockAlign | 34 significant bits
//   36 "data" | 40 DataSize | 44 samples
// FmtSize 40 (tag 0xFFFE), 68 bytes: bytes 0..33 the same (40 at offset 16), then
//   34 wBitsPerSample (container) | 36 cbSize | 38 wValidBitsPerSample | 40 dwChannelMask
//   44 SubFormat (16 bytes) | 60 "data" | 64 DataSize | 68 samples
// The fields written are those that FmtSize and the tag select: bits when FmtSize > 14, cbSize
// when FmtSize > 16, the 22 extensible bytes when the tag is 0xFFFE.
#include "EndingSignals.h"
#include "SampleLayout.h"
#include "WaveEngine.h"
#include "format/WaveInternal.h"
#include "output/OutputPlacement.h"

#include <cstring>

namespace ampliva {

namespace {

constexpr const char* MsgRiffHeader = "File I/O error writing RIFF header.";

} // namespace

void TExtWaveFile::SaveHeader(const std::string& FileName, const TOverwriteCheck& MayOverwrite,
                              const TWaitingOpen& WhileWaiting) {
  TCreateOptions Options;
  Options.MayOverwrite = MayOverwrite;
  Options.WhileWaiting = WhileWaiting;
  SaveHeader(FileName, Options);
}

void TExtWaveFile::SaveHeader(const std::string& FileName, const TCreateOptions& Options) {
  // Held from the output's creation until its undo is armed (the caller's MayOverwrite and
  // WhileWaiting let them through while they wait for the user or a reader).
  const TEndingSignalMask Held(TEndingSignalMask::Hold);
  Placement_ = detail::TOutputPlacement::Create(FileName, AlwaysOverwrite, Options, FileHandle);

  // The RIFF header.
  std::memcpy(Riff->RiffId, "RIFF", 4);
  std::memcpy(Riff->WaveId, "WAVE", 4);
  uint8_t Head[12];
  std::memcpy(Head, Riff->RiffId, 4);
  detail::Put32(Head + 4, Riff->RiffSize);
  std::memcpy(Head + 8, Riff->WaveId, 4);
  detail::WriteOrRaise(FileHandle, Head, 12, MsgRiffHeader);

  // The format chunk header.
  std::memcpy(FmtId, "fmt ", 4);
  uint8_t ChunkHead[8];
  std::memcpy(ChunkHead, FmtId, 4);
  detail::Put32(ChunkHead + 4, FmtSize);
  detail::WriteOrRaise(FileHandle, ChunkHead, 8, "File I/O error writing format chunk header.");

  // A non-extensible file carries the significant bits in the bits field.
  wBitsPerSample = StoredBitsField(*this);

  // The 14 basic bytes.
  const detail::TBasicFormat Basic(wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec,
                                   nBlockAlign);
  detail::WriteOrRaise(FileHandle, Basic.Bytes, 14, "File I/O error writing format chunk.");

  uint8_t Two[2];
  if (FmtSize > 14) {
    detail::Put16(Two, wBitsPerSample);
    detail::WriteOrRaise(FileHandle, Two, 2, "File I/O error writing extended format chunk.");
  }
  if (FmtSize > 16) {
    detail::Put16(Two, cbSize);
    detail::WriteOrRaise(FileHandle, Two, 2,
                         "File I/O error writing format chunk extra data size.");
  }
  if (wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    const detail::TExtensibleFormat Ext(wValidBitsPerSample, dwChannelMask, SubFormat);
    detail::WriteOrRaise(FileHandle, Ext.Bytes, 22,
                         "File I/O error writing extensible format chunk.");
  }

  // The container rule, whatever the tag: the object again holds the significant bits and
  // their container, as after reading this file.
  detail::ApplyContainerRule(wBitsPerSample, wValidBitsPerSample);

  // The data chunk header; the samples follow through WriteFrames.
  std::memcpy(DataId, "data", 4);
  std::memcpy(ChunkHead, DataId, 4);
  detail::Put32(ChunkHead + 4, DataSize);
  detail::WriteOrRaise(FileHandle, ChunkHead, 8, "File I/O error writing data chunk.");
}

} // namespace ampliva
