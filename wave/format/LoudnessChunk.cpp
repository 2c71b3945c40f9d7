// The bext chunk of version 2 with a WAV output's loudness (LoudnessChunk.h).
#include "LoudnessChunk.h"

#include "SampleLayout.h"
#include "WaveEngine.h"
#include "WaveInternal.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace ampliva {

namespace {

constexpr const char* MsgBext = "File I/O error writing the bext chunk.";
constexpr std::size_t BextFixedBytes = 602;

void PwriteAll(int Fd, const uint8_t* Bytes, std::size_t Count, off_t At) {
  for (std::size_t Done = 0; Done < Count;) {
    const ssize_t N = ::pwrite(Fd, Bytes + Done, Count - Done, At + static_cast<off_t>(Done));
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      detail::RaiseIo(MsgBext);
    Done += static_cast<std::size_t>(N);
  }
}

} // namespace

int16_t BextField(double Value) {
  if (std::isnan(Value))
    return std::numeric_limits<int16_t>::min();
  const double Scaled = std::round(Value * 100.0);
  if (Scaled <= std::numeric_limits<int16_t>::min())
    return std::numeric_limits<int16_t>::min();
  if (Scaled >= std::numeric_limits<int16_t>::max())
    return std::numeric_limits<int16_t>::max();
  return static_cast<int16_t>(Scaled);
}

std::vector<uint8_t> LoudnessBext(const TBextLoudness& L, const TExtWaveFile& Out) {
  const TSampleLayout Layout = TransferLayout(Out);
  const unsigned Channels = Out.nChannels;
  std::string History = "A=PCM,F=" + std::to_string(Out.nSamplesPerSec) +
                        ",W=" + std::to_string(Layout.IsFloat() ? 32 : Layout.ValidBits()) + ",M=" +
                        (Channels == 1   ? "mono"
                         : Channels == 2 ? "stereo"
                                         : "multichannel") +
                        ",T=Ampliva ampcon 1.0.0 loudness\r\n";
  if (History.size() % 2)
    History += '\0'; // an even body: no pad byte to count
  std::vector<uint8_t> Chunk(8 + BextFixedBytes + History.size(), 0);
  std::memcpy(Chunk.data(), "bext", 4);
  detail::Put32(Chunk.data() + 4, static_cast<uint32_t>(BextFixedBytes + History.size()));
  uint8_t* Body = Chunk.data() + 8;
  constexpr const char* Originator = "Ampliva ampcon";
  std::memcpy(Body + 256, Originator, std::strlen(Originator));
  detail::Put16(Body + 346, 2); // version 2: the loudness fields count
  const double Fields[] = {L.LoudnessValue, L.LoudnessRange, L.MaxTruePeakLevel,
                           L.MaxMomentaryLoudness, L.MaxShortTermLoudness};
  for (std::size_t I = 0; I < 5; ++I)
    detail::Put16(Body + 412 + 2 * I, static_cast<uint16_t>(BextField(Fields[I])));
  std::memcpy(Body + BextFixedBytes, History.data(), History.size());
  return Chunk;
}

void AppendLoudnessBext(const TExtWaveFile& Out, const TBextLoudness& L) {
  const int Fd = Out.FileHandle.Fd();
  struct stat St {};
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode))
    return;
  std::vector<uint8_t> Chunk = LoudnessBext(L, Out);
  off_t End = static_cast<off_t>(28 + Out.FmtSize) + static_cast<off_t>(Out.DataSize);
  if (Out.DataSize % 2)
    Chunk.insert(Chunk.begin(), 0); // the data chunk's pad byte
  const uint64_t RiffSize = static_cast<uint64_t>(End) + Chunk.size() - 8;
  if (RiffSize > std::numeric_limits<uint32_t>::max())
    return; // no room in the RIFF size: the output stays as it is
  PwriteAll(Fd, Chunk.data(), Chunk.size(), End);
  uint8_t Size[4];
  detail::Put32(Size, static_cast<uint32_t>(RiffSize));
  PwriteAll(Fd, Size, 4, 4);
}

} // namespace ampliva
