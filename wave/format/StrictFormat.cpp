// The format chunk read strictly: its length checked against what its tag needs and against its
// cbSize before any field is taken, so that a damaged header fails with what is wrong with it
// instead of being read from the bytes of the next chunk.
#include "CheckedMath.h"
#include "WaveEngine.h"
#include "format/WaveInternal.h"

#include <cstdio>
#include <string>

namespace ampliva::detail {

namespace {

std::string TagText(uint16_t Tag) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "0x%04X", static_cast<unsigned>(Tag));
  return Text;
}

EWaveError TooShort(uint32_t Size, uint32_t Needed, const std::string& Whose) {
  return EWaveError("Format chunk too short: " + std::to_string(Size) + " bytes, where " + Whose +
                    " needs " + std::to_string(Needed) + ".");
}

} // namespace

void ReadStrictFormat(TExtWaveFile& W, uint32_t Size, const uint8_t (&Body)[StrictFormatBytes]) {
  const uint16_t Tag = Size >= 2 ? Get16(Body) : 0;
  const bool Plain = Tag == WAVE_FORMAT_PCM || Tag == WAVE_FORMAT_IEEE_FLOAT;
  // PCM and float need the bits field; the extensible tag its 22 bytes after cbSize; any other
  // tag at least cbSize itself.
  const uint32_t Base = Plain ? 16 : Tag == WAVE_FORMAT_EXTENSIBLE ? 40 : 18;
  if (Size < Base)
    throw TooShort(Size, Base, "format tag " + TagText(Tag));
  uint16_t CbSize = 0;
  if (Size > 16) {
    if (Size < 18)
      throw TooShort(Size, 18, "its cbSize field");
    CbSize = Get16(Body + 16);
    const uint32_t Whole = 18u + CbSize;
    if (!Plain && Whole > Size)
      throw TooShort(Size, Whole,
                     "format tag " + TagText(Tag) + " with cbSize " + std::to_string(CbSize));
    if (Whole != Size)
      throw EWaveError("Format chunk's cbSize of " + std::to_string(CbSize) +
                       " disagrees with its length: " + std::to_string(Size) +
                       " bytes, where 18 + cbSize is " + std::to_string(Whole) + ".");
  }

  std::memcpy(W.FmtId, "fmt ", 4);
  W.FmtSize = Size;
  TBasicFormat Basic(0, 0, 0, 0, 0);
  std::memcpy(Basic.Bytes, Body, sizeof Basic.Bytes);
  Basic.Unpack(W.wFormatTag, W.nChannels, W.nSamplesPerSec, W.nAvgBytesPerSec, W.nBlockAlign);
  // The frame's bits per channel, formed as the lenient reading forms them, so that a frame
  // without channels or one too wide fails with the same message either way.
  (void)CheckedNarrow<uint16_t>(CheckedDiv<uint32_t>(uint32_t{W.nBlockAlign} * 8u, W.nChannels));
  W.wBitsPerSample = Get16(Body + 14);
  W.cbSize = CbSize;
  if (W.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    TExtensibleFormat Ext(0, 0, W.SubFormat);
    std::memcpy(Ext.Bytes, Body + 18, sizeof Ext.Bytes);
    Ext.Unpack(W.wValidBitsPerSample, W.dwChannelMask, W.SubFormat);
    // Writers that leave the significant bits unset mean the whole container.
    if (W.wValidBitsPerSample == 0)
      W.wValidBitsPerSample = W.wBitsPerSample;
  } else {
    ApplyContainerRule(W.wBitsPerSample, W.wValidBitsPerSample);
  }
}

} // namespace ampliva::detail
