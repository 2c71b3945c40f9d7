// The format record's figures: a frame's bytes and samples, the frames a file holds, the block of
// the passes, a format made from a layout, the output's format and its sizes.
#include "CheckedMath.h"
#include "SampleLayout.h"
#include "WaveEngine.h"

#include <algorithm>
#include <limits>
#include <string>

namespace ampliva {

namespace {

// A figure of the format formed in signed 32 bits: beyond that range, "Integer overflow".
uint32_t Signed32(int64_t Value) {
  if (Value > std::numeric_limits<int32_t>::max())
    throw EIntOverflow();
  return static_cast<uint32_t>(Value);
}

} // namespace

uint32_t FrameBytes(const TExtWaveFile& W) {
  return W.nBlockAlign;
}

uint64_t StoredBytes(const TExtWaveFile& W, uint64_t Frames) {
  return uint64_t{FrameBytes(W)} * Frames;
}

uint32_t FrameSamples(const TExtWaveFile& W) {
  return std::min<uint32_t>(W.nChannels, FrameBytes(W));
}

uint32_t DataFrames(const TExtWaveFile& W, uint64_t Held) {
  const uint32_t Bytes = FrameBytes(W);
  if (Bytes == 0)
    throw EDivByZero();
  return static_cast<uint32_t>(std::min<uint64_t>(W.DataSize, Held) / Bytes);
}

uint32_t FramesPerBlock(const TExtWaveFile& W) {
  const uint32_t Frames = Signed32(int64_t{W.nChannels} * W.nSamplesPerSec) / 20;
  if (Frames == 0)
    throw EWaveError("Unsupported sample rate: " + std::to_string(W.nSamplesPerSec) + " Hz");
  return Frames;
}

uint32_t SampleBlockBytes(const TExtWaveFile& W, uint32_t Frames) {
  return CheckedMul<uint32_t>(CheckedMul<uint32_t>(W.nChannels, Frames), sizeof(float));
}

void SetFormat(TExtWaveFile& W, const TSampleLayout& Layout, uint16_t Channels, uint32_t Rate) {
  W.wFormatTag = Layout.IsFloat() ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
  W.nChannels = Channels;
  W.nSamplesPerSec = Rate;
  W.nBlockAlign = CheckedNarrow<uint16_t>(uint32_t{Channels} * Layout.Bytes());
  W.wBitsPerSample = static_cast<uint16_t>(Layout.Bytes() * 8);
  W.wValidBitsPerSample = static_cast<uint16_t>(Layout.ValidBits());
  W.nAvgBytesPerSec = Signed32(int64_t{W.nBlockAlign} * Rate);
  W.FmtSize = 16;
}

void CopyFormat(const TExtWaveFile& In, TExtWaveFile& Out, std::optional<TSampleLayout> Type) {
  if (In.wFormatTag == WAVE_FORMAT_EXTENSIBLE && In.ReadsExtensible) {
    // The extensible chunk kept: the speakers of the mask stay where they are. Integer samples
    // with fewer significant bits than their container are written with the container's: the
    // curve's output is a new signal, coded to the container's full resolution, and declaring
    // that makes every stored code exactly the one that was computed (and measured, in loudness
    // mode's search). Declaring the input's bits would tell readers to take the low bits as
    // padding they are not; rounding to them would add a second, coarser quantisation for no gain.
    TSampleLayout Layout = Type ? *Type : TransferLayout(In);
    if (!Layout.Filled())
      Layout = TSampleLayout::FilledInteger(Layout.Bytes());
    SetFormat(Out, Layout, In.nChannels, In.nSamplesPerSec);
    Out.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    Out.FmtSize = 40;
    Out.cbSize = 22;
    Out.dwChannelMask = In.dwChannelMask;
    SetSubFormat(Out, Layout);
    Out.ReadsExtensible = true;
    return;
  }
  if (Type) {
    SetFormat(Out, *Type, In.nChannels, In.nSamplesPerSec);
    return;
  }
  Out.wFormatTag = In.wFormatTag;
  Out.nChannels = In.nChannels;
  Out.nSamplesPerSec = In.nSamplesPerSec;
  Out.nAvgBytesPerSec = In.nAvgBytesPerSec;
  Out.nBlockAlign = In.nBlockAlign;
  Out.wBitsPerSample = In.wBitsPerSample;
  Out.wValidBitsPerSample = In.wValidBitsPerSample;
  Out.FmtSize = Out.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? 40 : 16;
}

void SetSizes(TExtWaveFile& W, uint32_t Frames) {
  W.DataSize = Signed32(int64_t{FrameBytes(W)} * Frames);
  W.Riff->RiffSize = CheckedAdd<uint32_t>(CheckedAdd<uint32_t>(W.FmtSize, W.DataSize), 20);
}

} // namespace ampliva
