// DecodeSample and EncodeSample: the worked values bit for bit, the round trips, the
// +1.0 encoding and the failures.
#include "WaveEngine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

using namespace ampliva;

namespace {

uint32_t Bits(float V) {
  return std::bit_cast<uint32_t>(V);
}

// An integer format held as in memory: container bits and significant bits.
void SetFormat(TExtWaveFile& W, uint16_t Container, uint16_t Valid) {
  W.wFormatTag = WAVE_FORMAT_PCM;
  W.nChannels = 1;
  W.nBlockAlign = Container / 8;
  W.wBitsPerSample = Container;
  W.wValidBitsPerSample = Valid;
}

struct DecodeCase {
  uint16_t Container, Valid;
  uint32_t Word;
  float Expected;
};

const DecodeCase DecodeCases[] = {
    {16, 16, 0x0000, 0x1p-16f},             // code 0 -> 2^-16 = 0.0000152587890625
    {16, 16, 0x8000, -0.9999847412109375f}, // code -32768 (bytes 00 80)
    {16, 16, 0x7FFF, 0.9999847412109375f},  // code 32767
    {16, 16, 0xFFFF, -0.0000152587890625f}, // code -1
    {8, 8, 128, 0.00390625f},               // byte 128
    {8, 8, 0, -0.99609375f},                // byte 0
    {8, 8, 255, 0.99609375f},               // byte 255
    {24, 24, 0x000000, 0x1p-24f},           // code 0 -> 2^-24
    {32, 32, 0x00000000, 0x1p-32f},         // code 0 -> 2^-32
    {32, 32, 0x80000000, -1.0f},            // -2^31 -> -1.0
    {32, 32, 0x7FFFFFFF, 1.0f},             // 2^31 - 1 -> 1.0 after rounding
    {24, 20, 0x000000, 0x1p-20f},           // half a step of 20 bits
    {24, 20, 0x7FFFF0, 1.0f - 0x1p-20f},    // largest 20-bit code
    {16, 12, 0x8000, -1.0f + 0x1p-12f},     // smallest 12-bit code
};

TEST(SampleCode, DecodeWorkedValues) {
  for (const DecodeCase& C : DecodeCases) {
    TExtWaveFile W;
    SetFormat(W, C.Container, C.Valid);
    EXPECT_EQ(Bits(W.DecodeSample(C.Word)), Bits(C.Expected))
        << C.Valid << " of " << C.Container << " bits, word " << std::hex << C.Word;
  }
}

struct EncodeCase {
  uint16_t Container, Valid;
  float Value;
  uint32_t Word; // the low container bytes hold the stored bytes
};

const EncodeCase EncodeCases[] = {
    {16, 16, 0.5f, 0x4000},  // 16384, bytes 00 40
    {16, 16, -0.5f, 0xC000}, // -16384, bytes 00 C0
    {16, 16, 0.0f, 0x0000},
    {16, 16, -0.0f, 0x0000},
    {16, 16, -1.0f, 0x8000},           // -32768, bytes 00 80
    {16, 16, 1.0f - 0x1p-24f, 0x7FFF}, // 32767
    {16, 16, 0.3f / 32768, 0x0000},    // positive: 0
    {16, 16, -0.3f / 32768, 0xFFFF},   // negative: -1
    {8, 8, 0.0f, 128},                 // byte 128
    {24, 20, 0.5f, 0x400000},          // bytes 00 00 40
    // Exactly +1.0 gives the largest code of the significant bits.
    {16, 16, 1.0f, 0x7FFF},
    {8, 8, 1.0f, 255},
    {24, 24, 1.0f, 0x7FFFFF},
    {24, 20, 1.0f, 0x7FFFF0},
    {32, 32, 1.0f, 0x7FFFFFFF},
    {16, 12, 1.0f, 0x7FF0},
    {32, 32, -1.0f, 0x80000000},
};

TEST(SampleCode, EncodeWorkedValues) {
  for (const EncodeCase& C : EncodeCases) {
    TExtWaveFile W;
    SetFormat(W, C.Container, C.Valid);
    uint32_t Mask = C.Container == 32 ? 0xFFFFFFFFu : (1u << C.Container) - 1;
    EXPECT_EQ(W.EncodeSample(C.Value) & Mask, C.Word)
        << C.Valid << " of " << C.Container << " bits, value " << C.Value;
  }
}

TEST(SampleCode, Every8And16BitCodeSurvives) {
  for (uint16_t Container : {8, 16}) {
    TExtWaveFile W;
    SetFormat(W, Container, Container);
    for (uint32_t Word = 0; Word < (1u << Container); ++Word)
      ASSERT_EQ(W.EncodeSample(W.DecodeSample(Word)), Word) << Container << " bits " << Word;
  }
  // 8-bit silence.
  TExtWaveFile W;
  SetFormat(W, 8, 8);
  EXPECT_EQ(W.DecodeSample(128), 0.00390625f);
  EXPECT_EQ(W.EncodeSample(0.00390625f), 128u);
}

TEST(SampleCode, Every24BitCodeSurvives) {
  TExtWaveFile W;
  SetFormat(W, 24, 24);
  for (uint32_t Word = 0; Word < (1u << 24); ++Word)
    if (W.EncodeSample(W.DecodeSample(Word)) != Word)
      FAIL() << "24-bit word " << Word;
}

TEST(SampleCode, PartialContainersSurvive) {
  // Codes of v significant bits, left-justified in the container with the bits below them zero.
  const uint16_t Formats[][2] = {{16, 12}, {24, 20}, {32, 24}, {24, 17}};
  for (const auto& F : Formats) {
    TExtWaveFile W;
    SetFormat(W, F[0], F[1]);
    unsigned Low = F[0] - F[1];
    for (uint32_t Code = 0; Code < (1u << F[1]); Code += (F[1] > 16 ? 13 : 1)) {
      uint32_t Word = Code << Low;
      ASSERT_EQ(W.EncodeSample(W.DecodeSample(Word)), Word) << F[1] << " of " << F[0];
    }
  }
}

TEST(SampleCode, Sampled32BitCodes) {
  TExtWaveFile W;
  SetFormat(W, 32, 32);
  std::mt19937 Random(2024);
  for (int I = 0; I < 200000; ++I) {
    uint32_t Word = Random();
    // A code of magnitude 2^24 or more that a float holds exactly survives unchanged (the added
    // half is lost in the rounding). Smaller negative codes come back one step toward zero: the
    // encoder truncates c + 1/2 toward zero.
    uint32_t Short = Word & 0xFFFFFF00u;
    if (std::llabs(static_cast<int32_t>(Short)) >= (1 << 24)) {
      ASSERT_EQ(W.EncodeSample(W.DecodeSample(Short)), Short);
    }
    // Any other code comes back within the float's resolution at its magnitude.
    int64_t Code = static_cast<int32_t>(Word);
    int64_t Back = static_cast<int32_t>(W.EncodeSample(W.DecodeSample(Word)));
    int64_t Tolerance = std::max<int64_t>(1, std::llabs(Code) >> 23);
    ASSERT_LE(std::llabs(Back - Code), Tolerance) << Code;
  }
  EXPECT_EQ(W.EncodeSample(W.DecodeSample(0xFFFFFFFFu)), 0u); // -1 + 1/2 truncates to 0
  EXPECT_EQ(W.EncodeSample(W.DecodeSample(1u)), 1u);
  for (uint32_t Word : {0x80000000u, 0x7FFFFFFFu, 0u, 0xFFFFFFFFu, 1u})
    EXPECT_LE(std::llabs(
                  static_cast<int64_t>(static_cast<int32_t>(W.EncodeSample(W.DecodeSample(Word)))) -
                  static_cast<int32_t>(Word)),
              256)
        << Word;
}

TEST(SampleCode, DecodeOverflowAtTheTopOfTheScale) {
  // 20 significant bits in 24: the top code with its low container bits set leaves the signed
  // 32-bit range when the half step is added.
  TExtWaveFile W;
  SetFormat(W, 24, 20);
  try {
    W.DecodeSample(0x7FFFFF);
    FAIL() << "no failure";
  } catch (const EIntOverflow& Error) {
    EXPECT_STREQ(Error.what(), "Integer overflow");
  }
  // The low bits add to X: not masked out.
  EXPECT_EQ(W.DecodeSample(0x00000F), (15.0f * 256 + 2048) / 2147483648.0f);
}

TEST(SampleCode, EncodeFailures) {
  const float Inf = std::numeric_limits<float>::infinity();
  struct Case {
    float Value;
    const char* Message;
  } const Cases[] = {
      {std::nextafter(1.0f, 2.0f), "Range check error"},
      {2.0f, "Range check error"},
      {std::nextafter(-1.0f, -2.0f), "Range check error"},
      {0x1p31f, "Range check error"},
      {std::nextafter(0x1p32f, 0.0f), "Range check error"},
      {-0x1p32f, "Range check error"}, // x x 2^31 = -2^63: still in the signed 64-bit range
      {0x1p32f, "Invalid floating point operation"},
      {std::nextafter(-0x1p32f, -Inf), "Invalid floating point operation"},
      {Inf, "Invalid floating point operation"},
      {-Inf, "Invalid floating point operation"},
      {std::numeric_limits<float>::quiet_NaN(), "Invalid floating point operation"},
  };
  for (uint16_t Container : {8, 16, 24, 32}) {
    TExtWaveFile W;
    SetFormat(W, Container, Container);
    for (const Case& C : Cases) {
      try {
        W.EncodeSample(C.Value);
        ADD_FAILURE() << "no failure for " << C.Value;
      } catch (const ERangeCheck& Error) {
        EXPECT_STREQ(Error.what(), C.Message) << C.Value;
      } catch (const EInvalidOp& Error) {
        EXPECT_STREQ(Error.what(), C.Message) << C.Value;
      }
    }
  }
}

TEST(SampleCode, NonNegativeCodesAreFloors) {
  TExtWaveFile W;
  SetFormat(W, 16, 16);
  std::mt19937 Random(7);
  std::uniform_real_distribution<float> Any(0.0f, 1.0f);
  for (int I = 0; I < 100000; ++I) {
    float X = Any(Random);
    if (X >= 1.0f)
      continue;
    EXPECT_EQ(W.EncodeSample(X), static_cast<uint32_t>(std::floor(static_cast<double>(X) * 32768)));
  }
}

TEST(SampleCode, UndefinedLayoutsAreRefused) {
  const uint16_t Layouts[][2] = {{4, 4}, {12, 12}, {16, 4}, {16, 17}, {40, 32}, {0, 0}};
  for (const auto& L : Layouts) {
    TExtWaveFile W;
    W.wBitsPerSample = L[0];
    W.wValidBitsPerSample = L[1];
    EXPECT_THROW(W.DecodeSample(0), EWaveError) << L[0] << "/" << L[1];
    EXPECT_THROW(W.EncodeSample(0.0f), EWaveError) << L[0] << "/" << L[1];
  }
}

} // namespace
