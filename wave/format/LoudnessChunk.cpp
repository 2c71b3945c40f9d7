// The bext chunk of version 2 with a WAV output's loudness (LoudnessChunk.h).
#include "LoudnessChunk.h"

#include "SampleLayout.h"
#include "WaveEngine.h"
#include "WaveInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ampliva {

namespace {

constexpr std::size_t BextFixedBytes = 602;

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

std::vector<uint8_t> LoudnessBext(const TBextLoudness& L, const TExtWaveFile& Out,
                                  const std::vector<uint8_t>* Input) {
  const TSampleLayout Layout = TransferLayout(Out);
  const unsigned Channels = Out.nChannels;
  // The input's history, as far as its text goes, then our line.
  std::string History;
  if (Input && Input->size() > BextFixedBytes) {
    History.assign(Input->begin() + BextFixedBytes, Input->end());
    History.resize(std::strlen(History.c_str()));
  }
  History += "A=PCM,F=" + std::to_string(Out.nSamplesPerSec) +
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
  if (Input) {
    // Description to UMID: the first 412 bytes, less the version, which becomes ours.
    std::memcpy(Body, Input->data(), std::min<std::size_t>(Input->size(), 412));
  } else {
    constexpr const char* Originator = "Ampliva ampcon";
    std::memcpy(Body + 256, Originator, std::strlen(Originator));
  }
  detail::Put16(Body + 346, 2); // version 2: the loudness fields count
  const double Fields[] = {L.LoudnessValue, L.LoudnessRange, L.MaxTruePeakLevel,
                           L.MaxMomentaryLoudness, L.MaxShortTermLoudness};
  for (std::size_t I = 0; I < 5; ++I)
    detail::Put16(Body + 412 + 2 * I, static_cast<uint16_t>(BextField(Fields[I])));
  std::memset(Body + 422, 0, BextFixedBytes - 422); // reserved
  std::memcpy(Body + BextFixedBytes, History.data(), History.size());
  return Chunk;
}

} // namespace ampliva
