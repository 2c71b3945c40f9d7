// The format record's figures: a format made from a layout, the output's format, its sizes, the
// frames a file holds and the block of the passes, each at the edge of its guard.
#include "SampleLayout.h"
#include "WaveEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace ampliva;

namespace {

// The message of the failure, or "" when F returns.
std::string Failure(const std::function<void()>& F) {
  try {
    F();
    return "";
  } catch (const std::exception& E) {
    return E.what();
  }
}

TEST(Format, SetFormatFromALayout) {
  struct Case {
    TSampleLayout Layout;
    uint16_t Channels;
    uint32_t Rate;
    uint16_t Tag, BlockAlign, Bits, Valid;
    uint32_t ByteRate;
  };
  const Case Cases[] = {
      {TSampleLayout::FilledInteger(1), 1, 8000, 1, 1, 8, 8, 8000},
      {TSampleLayout::FilledInteger(2), 2, 44100, 1, 4, 16, 16, 176400},
      {TSampleLayout::FilledInteger(3), 6, 96000, 1, 18, 24, 24, 1728000},
      {*TSampleLayout::Integer(24, 20), 2, 48000, 1, 6, 24, 20, 288000},
      {TSampleLayout::FilledInteger(4), 2, 44100, 1, 8, 32, 32, 352800},
      {TSampleLayout::Float(), 2, 44100, 3, 8, 32, 32, 352800},
  };
  for (const Case& C : Cases) {
    TExtWaveFile W;
    W.wFormatTag = WAVE_FORMAT_EXTENSIBLE; // nothing of an earlier format stays
    W.FmtSize = 40;
    SetFormat(W, C.Layout, C.Channels, C.Rate);
    const std::string Name =
        std::to_string(C.Layout.Bytes()) + " bytes, " + std::to_string(C.Channels) + " channels";
    EXPECT_EQ(W.wFormatTag, C.Tag) << Name;
    EXPECT_EQ(W.nChannels, C.Channels) << Name;
    EXPECT_EQ(W.nSamplesPerSec, C.Rate) << Name;
    EXPECT_EQ(W.nBlockAlign, C.BlockAlign) << Name;
    EXPECT_EQ(W.nAvgBytesPerSec, C.ByteRate) << Name;
    EXPECT_EQ(W.wBitsPerSample, C.Bits) << Name;
    EXPECT_EQ(W.wValidBitsPerSample, C.Valid) << Name;
    EXPECT_EQ(W.FmtSize, 16u) << Name;
    EXPECT_EQ(LayoutOf(W), C.Layout) << Name; // the format reads back as its layout
  }
}

TEST(Format, SetFormatGuards) {
  const TSampleLayout Int32 = TSampleLayout::FilledInteger(4);
  TExtWaveFile W;
  EXPECT_EQ(Failure([&] { SetFormat(W, Int32, 16383, 8000); }), "");
  EXPECT_EQ(W.nBlockAlign, 65532);
  EXPECT_EQ(Failure([&] { SetFormat(W, Int32, 16384, 8000); }), "Range check error");
  // The byte rate is a signed 32-bit figure: 2^31 - 4 fits, 2^31 does not.
  EXPECT_EQ(Failure([&] { SetFormat(W, Int32, 1, 536870911); }), "");
  EXPECT_EQ(W.nAvgBytesPerSec, 2147483644u);
  EXPECT_EQ(Failure([&] { SetFormat(W, Int32, 1, 536870912); }), "Integer overflow");
}

TEST(Format, CopyFormatKeepsTheInputsOrTakesTheType) {
  TExtWaveFile In;
  In.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  In.nChannels = 3;
  In.nSamplesPerSec = 22050;
  In.nAvgBytesPerSec = 12345; // copied as declared, not recomputed
  In.nBlockAlign = 9;
  In.wBitsPerSample = 24;
  In.wValidBitsPerSample = 20;
  TExtWaveFile Same;
  CopyFormat(In, Same, std::nullopt);
  EXPECT_EQ(Same.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(Same.nChannels, 3);
  EXPECT_EQ(Same.nSamplesPerSec, 22050u);
  EXPECT_EQ(Same.nAvgBytesPerSec, 12345u);
  EXPECT_EQ(Same.nBlockAlign, 9);
  EXPECT_EQ(Same.wBitsPerSample, 24);
  EXPECT_EQ(Same.wValidBitsPerSample, 20);
  EXPECT_EQ(Same.FmtSize, 40u);
  In.wFormatTag = WAVE_FORMAT_PCM;
  CopyFormat(In, Same, std::nullopt);
  EXPECT_EQ(Same.FmtSize, 16u);

  TExtWaveFile Typed, Made;
  CopyFormat(In, Typed, TSampleLayout::Float());
  SetFormat(Made, TSampleLayout::Float(), 3, 22050);
  for (const auto Field :
       {&TExtWaveFile::nAvgBytesPerSec, &TExtWaveFile::nSamplesPerSec, &TExtWaveFile::FmtSize})
    EXPECT_EQ(Typed.*Field, Made.*Field);
  EXPECT_EQ(Typed.wFormatTag, Made.wFormatTag);
  EXPECT_EQ(Typed.nBlockAlign, Made.nBlockAlign);
  EXPECT_EQ(Typed.wValidBitsPerSample, Made.wValidBitsPerSample);
}

// The output's data stays below 2^31 bytes; the RIFF size adds the format chunk and 20.
TEST(Format, SetSizesAndTheTwoGibibyteLimit) {
  TExtWaveFile W;
  SetFormat(W, TSampleLayout::FilledInteger(1), 1, 8000);
  EXPECT_EQ(Failure([&] { SetSizes(W, 0x7FFFFFFFu); }), "");
  EXPECT_EQ(W.DataSize, 0x7FFFFFFFu);
  EXPECT_EQ(W.Riff->RiffSize, 0x7FFFFFFFu + 36u);
  EXPECT_EQ(Failure([&] { SetSizes(W, 0x80000000u); }), "Integer overflow");

  SetFormat(W, TSampleLayout::FilledInteger(2), 2, 44100);
  SetSizes(W, 1000);
  EXPECT_EQ(W.DataSize, 4000u);
  EXPECT_EQ(W.Riff->RiffSize, 4036u);
  EXPECT_EQ(Failure([&] { SetSizes(W, 0x20000000u); }), "Integer overflow"); // 2^31 bytes

  W.FmtSize = 0xFFFFFFF0u; // a RIFF size beyond 32 bits
  EXPECT_EQ(Failure([&] { SetSizes(W, 1); }), "Integer overflow");
}

TEST(Format, FramesOfTheDataChunkAndOfABlock) {
  TExtWaveFile W;
  SetFormat(W, TSampleLayout::FilledInteger(3), 2, 44100);
  W.DataSize = 6 * 100 + 5; // a partial frame at the end
  EXPECT_EQ(DataFrames(W, UINT64_MAX), 100u);
  EXPECT_EQ(DataFrames(W, 6 * 40 + 3), 40u); // the file holds less than declared
  EXPECT_EQ(FramesPerBlock(W), 4410u);       // a tenth of a second for stereo
  EXPECT_EQ(FrameSamples(W), 2u);
  EXPECT_EQ(SampleBlockBytes(W, 4410), 4410u * 2 * 4);

  // A header may claim more channels than its frame has bytes: the count stops at the bytes.
  W.nChannels = 1000;
  EXPECT_EQ(FrameSamples(W), 6u);
  EXPECT_EQ(Failure([&] { SampleBlockBytes(W, 1073742); }), "Integer overflow");
  EXPECT_EQ(SampleBlockBytes(W, 1073741), 4294964000u);

  W.nBlockAlign = 0;
  EXPECT_EQ(Failure([&] { DataFrames(W, 1000); }), "Division by zero");
  W.nChannels = 1;
  W.nSamplesPerSec = 19;
  EXPECT_EQ(Failure([&] { FramesPerBlock(W); }), "Unsupported sample rate: 19 Hz");
  W.nSamplesPerSec = 20;
  EXPECT_EQ(FramesPerBlock(W), 1u);
  W.nChannels = 65535;
  W.nSamplesPerSec = 32768; // the product just within the signed 32-bit range
  EXPECT_EQ(FramesPerBlock(W), 107372544u);
  W.nSamplesPerSec = 32769;
  EXPECT_EQ(Failure([&] { FramesPerBlock(W); }), "Integer overflow");
}

} // namespace
