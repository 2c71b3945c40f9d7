// ReadFrames and WriteFrames: the format test with its messages, the end of the data,
// partial frames, and files written by SaveHeader + WriteFrames read back by LoadHeader +
// ReadFrames and accepted by soxi.
#include "Installed.h"
#include "WaveBytes.h"
#include "WaveEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <random>
#include <typeinfo>

using namespace ampliva;
using namespace wavebytes;

namespace {

std::string Failure(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EWaveError& E) {
    return std::string("EWaveError: ") + E.what();
  } catch (const ERangeCheck& E) {
    return std::string("ERangeCheck: ") + E.what();
  } catch (const EDivByZero& E) {
    return std::string("EDivByZero: ") + E.what();
  } catch (const EIntOverflow& E) {
    return std::string("EIntOverflow: ") + E.what();
  } catch (const std::exception& E) {
    return std::string("other ") + typeid(E).name() + ": " + E.what();
  }
  return "";
}

// A loaded input from bytes; the scratch directory lives as long as the object.
struct Input {
  TempDir Dir;
  TExtWaveFile Wave;
  explicit Input(const Bytes& Content) {
    WriteFile(Dir / "in.wav", Content);
    Wave.LoadHeader(Dir / "in.wav");
  }
};

struct FormatCase {
  const char* Name;
  uint16_t Tag, Channels, BlockAlign, Bits, ValidBits;
  const char* Expected; // "" when the format is accepted
};

// Fields as they stand in memory after LoadHeader (Bits = container, ValidBits = significant).
const FormatCase FormatCases[] = {
    {"16-bit stereo", 1, 2, 4, 16, 16, ""},
    {"8-bit mono", 1, 1, 1, 8, 8, ""},
    {"20 of 24 bits", 1, 2, 6, 24, 20, ""},
    {"32-bit integer", 1, 1, 4, 32, 32, ""},
    {"float stereo", 3, 2, 8, 32, 32, ""},
    {"float with any bits field", 3, 1, 4, 0, 0, ""},
    {"no channels", 1, 0, 4, 16, 16, "EDivByZero: Division by zero"},
    {"B above 255", 1, 1, 256, 16, 16, "ERangeCheck: Range check error"},
    {"B above 255, float", 3, 1, 1024, 32, 32, "ERangeCheck: Range check error"},
    {"5 bytes per sample", 1, 1, 5, 40, 40, "EWaveError: Unsupported integer format."},
    {"8-byte float", 3, 1, 8, 64, 64, "EWaveError: Unsupported float format."},
    {"2-byte float", 3, 1, 2, 16, 16, "EWaveError: Unsupported float format."},
    {"extensible", 0xFFFE, 2, 4, 16, 16, "EWaveError: Unsupported codec."},
    {"A-law", 6, 1, 1, 8, 8, "EWaveError: Unsupported codec."},
    {"tag 0", 0, 2, 4, 16, 16, "EWaveError: Unsupported codec."},
    {"B = 0", 1, 4, 2, 8, 8, "EWaveError: Unsupported integer format."},
    {"4 bits per sample", 1, 1, 1, 4, 0, "EWaveError: Unsupported integer format."},
    {"container not 8 x B", 1, 2, 4, 24, 24, "EWaveError: Unsupported integer format."},
    {"valid above container", 1, 1, 2, 16, 17, "EWaveError: Unsupported integer format."},
    {"valid below 8", 1, 1, 2, 16, 7, "EWaveError: Unsupported integer format."},
    {"wider integer frame", 1, 2, 5, 16, 16, "EWaveError: Unsupported integer format."},
    {"wider float frame", 3, 2, 9, 32, 32, "EWaveError: Unsupported float format."},
};

TEST(Frames, FormatTest) {
  for (const FormatCase& C : FormatCases) {
    for (uint32_t Frames : {0u, 1u}) {
      TExtWaveFile W;
      W.wFormatTag = C.Tag;
      W.nChannels = C.Channels;
      W.nBlockAlign = C.BlockAlign;
      W.wBitsPerSample = C.Bits;
      W.wValidBitsPerSample = C.ValidBits;
      W.FileHandle = ampliva::FileHandle(::open("/dev/zero", O_RDONLY));
      std::vector<float> Block(1024);
      EXPECT_EQ(Failure([&] { W.ReadFrames(Block.data(), Frames); }), C.Expected)
          << "read " << C.Name << " N=" << Frames;
      W.FileHandle = ampliva::FileHandle(::open("/dev/null", O_WRONLY));
      EXPECT_EQ(Failure([&] { W.WriteFrames(Block.data(), Frames); }), C.Expected)
          << "write " << C.Name << " N=" << Frames;
    }
  }
}

TEST(Frames, ExtensibleFileIsRefused) {
  Fmt F;
  F.Tag = WAVE_FORMAT_EXTENSIBLE;
  Input In(SimpleWave(F, IntSamples({1, 2, 3, 4}, 2), 40));
  float Block[4];
  EXPECT_EQ(Failure([&] { In.Wave.ReadFrames(Block, 2); }), "EWaveError: Unsupported codec.");
}

TEST(Frames, TooManyIntegerChannelsFailAtTheFirstFrame) {
  TExtWaveFile W;
  W.wFormatTag = WAVE_FORMAT_PCM;
  W.nChannels = 256;
  W.nBlockAlign = 512;
  W.wBitsPerSample = W.wValidBitsPerSample = 16;
  std::vector<float> Block(256 * 2);
  W.FileHandle = ampliva::FileHandle(::open("/dev/zero", O_RDONLY));
  EXPECT_EQ(Failure([&] { EXPECT_EQ(W.ReadFrames(Block.data(), 0), 0u); }), "");
  EXPECT_EQ(Failure([&] { W.ReadFrames(Block.data(), 1); }), "ERangeCheck: Range check error");
  W.FileHandle = ampliva::FileHandle(::open("/dev/null", O_WRONLY));
  EXPECT_EQ(Failure([&] { W.WriteFrames(Block.data(), 1); }), "ERangeCheck: Range check error");
  // 255 channels are fine.
  W.nChannels = 255;
  W.nBlockAlign = 510;
  EXPECT_EQ(Failure([&] { W.WriteFrames(Block.data(), 1); }), "");
  // A float format has no such limit.
  W.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  W.nChannels = 128;
  W.nBlockAlign = 512;
  EXPECT_EQ(Failure([&] { W.WriteFrames(Block.data(), 1); }), "");
}

TEST(Frames, ByteCountBeyondSigned32BitOverflows) {
  TExtWaveFile W;
  W.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  W.nChannels = 2;
  W.nBlockAlign = 8;
  W.wBitsPerSample = W.wValidBitsPerSample = 32;
  W.FileHandle = ampliva::FileHandle(::open("/dev/zero", O_RDONLY));
  float Block[2];
  // 8 x 268435456 = 2^31: one beyond the signed 32-bit range. Nothing is read or allocated.
  EXPECT_EQ(Failure([&] { W.ReadFrames(Block, 268435456u); }), "EIntOverflow: Integer overflow");
  EXPECT_EQ(Failure([&] { W.WriteFrames(Block, 0xFFFFFFFFu); }), "EIntOverflow: Integer overflow");
  W.wFormatTag = WAVE_FORMAT_PCM;
  W.nBlockAlign = 4;
  W.wBitsPerSample = W.wValidBitsPerSample = 16;
  EXPECT_EQ(Failure([&] { W.ReadFrames(Block, 536870912u); }), "EIntOverflow: Integer overflow");
}

TEST(Frames, EndOfDataAndPartialFrames) {
  Fmt F; // 16-bit stereo
  // 3 whole frames and one byte more.
  Bytes Data = IntSamples({0, -1, 32767, -32768, 100, -100}, 2);
  Data.push_back(0x12);
  Chunk DataChunk{"data", Data};
  DataChunk.Pad = false; // the file ends with the partial frame
  Input In(Riff({FmtChunk(F), DataChunk}));
  float Block[8];
  EXPECT_EQ(In.Wave.ReadFrames(Block, 0), 0u); // N = 0 reads nothing
  EXPECT_EQ(In.Wave.FileHandle.Position(), 44);
  EXPECT_EQ(In.Wave.ReadFrames(Block, 2), 2u);
  EXPECT_EQ(Block[0], 0x1p-16f);
  EXPECT_EQ(Block[1], -0x1p-16f);
  EXPECT_EQ(Block[2], 0.9999847412109375f);
  EXPECT_EQ(Block[3], -0.9999847412109375f);
  // The frames that remain, the partial frame dropped; afterwards 0.
  EXPECT_EQ(In.Wave.ReadFrames(Block, 4), 1u);
  EXPECT_EQ(Block[0], 100.5f / 32768);
  EXPECT_EQ(Block[1], -99.5f / 32768);
  EXPECT_EQ(In.Wave.FileHandle.Position(), 44 + 13); // after the dropped byte
  EXPECT_EQ(In.Wave.ReadFrames(Block, 4), 0u);
}

TEST(Frames, EightBitSilence) {
  Fmt F;
  F.Channels = 1;
  F.Bits = F.ValidBits = 8;
  Input In(SimpleWave(F, Bytes(16, 128)));
  float Block[16];
  ASSERT_EQ(In.Wave.ReadFrames(Block, 16), 16u);
  for (float V : Block)
    EXPECT_EQ(V, 0.00390625f);
  EXPECT_EQ(In.Wave.EncodeSample(Block[0]), 128u);
}

TEST(Frames, FloatSamplesPassThroughUnchanged) {
  Fmt F;
  F.Tag = WAVE_FORMAT_IEEE_FLOAT;
  F.Channels = 2;
  F.Bits = 32;
  const float Inf = std::numeric_limits<float>::infinity();
  const std::vector<float> Values = {
      0.5f, -2.5f, Inf, -Inf, std::numeric_limits<float>::quiet_NaN(), 1.0f, -0.0f, 1e-40f};
  Input In(SimpleWave(F, FloatSamples(Values)));
  float Block[8];
  ASSERT_EQ(In.Wave.ReadFrames(Block, 4), 4u);
  for (std::size_t I = 0; I < Values.size(); ++I)
    EXPECT_EQ(std::bit_cast<uint32_t>(Block[I]), std::bit_cast<uint32_t>(Values[I])) << I;
}

// A 16-bit mono output with its 44-byte header written.
void CreateSixteenBitMono(TExtWaveFile& W, const std::string& Path) {
  W.wFormatTag = WAVE_FORMAT_PCM;
  W.nChannels = 1;
  W.nBlockAlign = 2;
  W.wBitsPerSample = W.wValidBitsPerSample = 16;
  W.FmtSize = 16;
  W.DataSize = 8;
  W.SaveHeader(Path);
}

TEST(Frames, FailedEncodeWritesNothingOfTheBlock) {
  TempDir Dir;
  TExtWaveFile W;
  CreateSixteenBitMono(W, Dir / "out.wav");
  const float Good[2] = {0.5f, 1.0f};
  EXPECT_EQ(W.WriteFrames(Good, 2), 2u);
  const float Bad[2] = {0.5f, 1.5f};
  EXPECT_EQ(Failure([&] { W.WriteFrames(Bad, 2); }), "ERangeCheck: Range check error");
  W.FinishOutput();
  Bytes File = ReadFile(Dir / "out.wav");
  ASSERT_EQ(File.size(), 48u);
  EXPECT_EQ(File[44], 0x00);
  EXPECT_EQ(File[45], 0x40);
  EXPECT_EQ(File[46], 0xFF); // +1.0 as 32767
  EXPECT_EQ(File[47], 0x7F);
}

// One read for several blocks delivers what block-by-block reads deliver: whole frames, the
// short block at the end of the file, nothing after it.
TEST(Frames, ReadBlocksDeliversWhatReadFramesDelivers) {
  for (const uint16_t Tag : {WAVE_FORMAT_PCM, WAVE_FORMAT_IEEE_FLOAT}) {
    Fmt F; // stereo
    F.Tag = Tag;
    F.Bits = Tag == WAVE_FORMAT_PCM ? 16 : 32;
    std::vector<int64_t> Codes(22);
    std::vector<float> Values(22);
    for (std::size_t I = 0; I < Codes.size(); ++I) {
      Codes[I] = static_cast<int64_t>(I * 1000) - 9000;
      Values[I] = static_cast<float>(I) / 32 - 0.3f;
    }
    Bytes Data = Tag == WAVE_FORMAT_PCM ? IntSamples(Codes, 2) : FloatSamples(Values);
    Data.push_back(0x12); // 11 whole frames and a partial one
    Chunk DataChunk{"data", Data};
    DataChunk.Pad = false;
    const Bytes File = Riff({FmtChunk(F), DataChunk});
    Input Batch(File), Single(File);
    float Blocks[4][8], Expected[4][8];
    float* Pointers[4] = {Blocks[0], Blocks[1], Blocks[2], Blocks[3]};
    uint32_t Frames[4] = {4, 4, 4, 4};
    Batch.Wave.ReadBlocks(Pointers, Frames, 4);
    const uint32_t ExpectedFrames[4] = {4, 4, 3, 0};
    for (std::size_t B = 0; B < 4; ++B) {
      EXPECT_EQ(Frames[B], ExpectedFrames[B]) << Tag << " block " << B;
      ASSERT_EQ(Single.Wave.ReadFrames(Expected[B], 4), ExpectedFrames[B]);
      EXPECT_EQ(std::memcmp(Blocks[B], Expected[B], Frames[B] * 2 * sizeof(float)), 0)
          << Tag << " block " << B;
    }
  }
}

// One write for several blocks: the bytes of block-by-block writes; a block that fails to
// encode raises after the blocks before it are written, and nothing of it is.
TEST(Frames, WriteBlocksWritesTheBlocksBeforeAFailedOne) {
  TempDir Dir;
  TExtWaveFile W;
  CreateSixteenBitMono(W, Dir / "out.wav");
  const float First[2] = {0.5f, 1.0f}, Second[1] = {-0.5f}, Bad[2] = {0.25f, 1.5f};
  const float* Blocks[3] = {First, Second, Bad};
  const uint32_t Frames[3] = {2, 1, 2};
  EXPECT_EQ(Failure([&] { W.WriteBlocks(Blocks, Frames, 3); }), "ERangeCheck: Range check error");
  W.FinishOutput();
  const Bytes File = ReadFile(Dir / "out.wav");
  ASSERT_EQ(File.size(), 44u + 6u);
  EXPECT_EQ(Bytes(File.begin() + 44, File.end()), IntSamples({16384, 32767, -16384}, 2));
}

// Stored blocks with the count of whole ones (the boost pass's failed encoding): the checks of
// every block first, then the bytes of the whole blocks alone, in one write.
TEST(Frames, WriteStoredBlocksWritesOnlyTheWholeBlocks) {
  const Bytes Stored = IntSamples({100, 200, 300, 400, 500}, 2);
  const uint32_t Frames[3] = {2, 1, 2};
  for (const std::size_t Whole : {std::size_t{0}, std::size_t{2}, SIZE_MAX}) {
    TempDir Dir;
    TExtWaveFile W;
    CreateSixteenBitMono(W, Dir / "out.wav");
    W.WriteStoredBlocks(Stored.data(), Frames, 3, Whole);
    W.FinishOutput();
    const std::size_t Written = Whole == 0 ? 0 : Whole == 2 ? 6 : 10;
    const Bytes File = ReadFile(Dir / "out.wav");
    ASSERT_EQ(File.size(), 44u + Written) << Whole;
    EXPECT_TRUE(std::equal(File.begin() + 44, File.end(), Stored.begin())) << Whole;
  }
  // More than 255 channels of integer samples fail before anything is written.
  TempDir Dir;
  TExtWaveFile W;
  CreateSixteenBitMono(W, Dir / "out.wav");
  W.nChannels = 256;
  W.nBlockAlign = 512;
  const Bytes Wide(1024, 0);
  const uint32_t Two[2] = {1, 1};
  EXPECT_EQ(Failure([&] { W.WriteStoredBlocks(Wide.data(), Two, 2, 1); }),
            "ERangeCheck: Range check error");
  W.FinishOutput();
  EXPECT_EQ(ReadFile(Dir / "out.wav").size(), 44u);
}

// --- files written by SaveHeader + WriteFrames, read back, and checked by soxi ---

struct OutFormat {
  const char* Name;
  uint16_t Tag, Container, Valid;
  int SoxBits; // what `soxi -b` reports
};

const OutFormat OutFormats[] = {
    {"u8", 1, 8, 8, 8},     {"s16", 1, 16, 16, 16}, {"s24", 1, 24, 24, 24},
    {"s32", 1, 32, 32, 32}, {"f32", 3, 32, 32, 32},
};

std::string Shell(const std::string& Command) {
  std::string Output;
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (!Pipe)
    return "popen failed";
  char Buffer[256];
  while (std::fgets(Buffer, sizeof Buffer, Pipe))
    Output += Buffer;
  int Status = ::pclose(Pipe);
  if (Status != 0)
    Output += "[exit " + std::to_string(Status) + "]";
  return Output;
}

TEST(Frames, WrittenFilesReadBackAndPassSoxi) {
  if (!ampliva::test::Installed("soxi"))
    GTEST_SKIP() << ampliva::test::NotInstalled("soxi", "sox");
  const uint16_t Channels = 3;
  const uint32_t Frames = 10007; // written in blocks of 4096, with a short last block
  const uint32_t BlockFrames = 4096;
  std::vector<float> Samples(static_cast<std::size_t>(Frames) * Channels);
  for (std::size_t I = 0; I < Samples.size(); ++I)
    Samples[I] = static_cast<float>(0.9 * std::sin(0.001 * static_cast<double>(I) * (1 + I % 3)));
  Samples[0] = 1.0f;
  Samples[1] = -1.0f;
  for (const OutFormat& F : OutFormats) {
    TempDir Dir;
    std::string Path = Dir / (std::string(F.Name) + ".wav");
    TExtWaveFile Out;
    Out.wFormatTag = F.Tag;
    Out.nChannels = Channels;
    Out.nSamplesPerSec = 22050;
    Out.nBlockAlign = static_cast<uint16_t>(Channels * F.Container / 8);
    Out.nAvgBytesPerSec = 22050u * Out.nBlockAlign;
    Out.wBitsPerSample = F.Container;
    Out.wValidBitsPerSample = F.Valid;
    Out.FmtSize = 16;
    Out.DataSize = Frames * Out.nBlockAlign;
    Out.Riff->RiffSize = Out.FmtSize + Out.DataSize + 20;
    Out.SaveHeader(Path);
    for (uint32_t Done = 0; Done < Frames; Done += BlockFrames) {
      uint32_t N = std::min(BlockFrames, Frames - Done);
      ASSERT_EQ(Out.WriteFrames(Samples.data() + static_cast<std::size_t>(Done) * Channels, N), N);
    }
    ASSERT_EQ(Out.FileHandle.Position(), 44 + static_cast<off_t>(Out.DataSize)) << F.Name;
    Out.FinishOutput();

    TExtWaveFile In;
    In.LoadHeader(Path);
    EXPECT_EQ(In.wFormatTag, F.Tag);
    EXPECT_EQ(In.nChannels, Channels);
    EXPECT_EQ(In.wBitsPerSample, F.Container);
    EXPECT_EQ(In.wValidBitsPerSample, F.Valid);
    EXPECT_EQ(In.DataSize, Out.DataSize);
    std::vector<float> Back(Samples.size());
    uint32_t Got = 0;
    for (;;) {
      uint32_t N = In.ReadFrames(Back.data() + static_cast<std::size_t>(Got) * Channels,
                                 std::min(BlockFrames, Frames - Got));
      Got += N;
      if (N == 0 || Got == Frames)
        break;
    }
    EXPECT_EQ(Got, Frames) << F.Name;
    float Step = std::ldexp(1.0f, 1 - F.Valid); // one code
    for (std::size_t I = 0; I < Samples.size(); ++I) {
      if (F.Tag == WAVE_FORMAT_IEEE_FLOAT)
        ASSERT_EQ(Back[I], Samples[I]) << F.Name << " " << I;
      else // within 1.5 codes (negative values truncate toward zero before the shift; the
           // decoder adds half a code), or the float's own resolution for 32-bit codes
        ASSERT_NEAR(Back[I], Samples[I], std::max(1.5f * Step, std::fabs(Samples[I]) * 0x1p-23f))
            << F.Name << " " << I;
    }

    EXPECT_EQ(Shell("soxi -s '" + Path + "' 2>/dev/null"), std::to_string(Frames) + "\n") << F.Name;
    EXPECT_EQ(Shell("soxi -c '" + Path + "' 2>/dev/null"), std::to_string(Channels) + "\n")
        << F.Name;
    EXPECT_EQ(Shell("soxi -b '" + Path + "' 2>/dev/null"), std::to_string(F.SoxBits) + "\n")
        << F.Name;
    EXPECT_EQ(Shell("soxi -r '" + Path + "' 2>/dev/null"), "22050\n") << F.Name;
  }
}

} // namespace

namespace {

// The block conversions take shortcuts for common layouts: they must give what DecodeSample and
// EncodeSample give one sample at a time.
struct Layout {
  uint16_t Container, Valid;
};
const Layout Layouts[] = {{8, 8}, {16, 16}, {24, 24}, {32, 32}, {24, 20}, {16, 12}};

uint32_t WordAt(const Bytes& Data, std::size_t Index, unsigned B) {
  uint32_t Word = 0;
  for (unsigned K = 0; K < B; ++K)
    Word |= static_cast<uint32_t>(Data[Index * B + K]) << (8 * K);
  return Word;
}

TEST(Frames, BlockConversionEqualsSampleBySample) {
  std::mt19937 Random(5);
  for (const Layout L : Layouts) {
    const unsigned B = L.Container / 8;
    // Every word for up to 16 bits, random words above; low bits below the significant ones are
    // left as they come, except at the very top where the decoder overflows.
    Bytes Data;
    const std::size_t Count = L.Container <= 16 ? (std::size_t{1} << L.Container) : 200000;
    for (std::size_t I = 0; I < Count; ++I) {
      uint32_t Word =
          L.Container <= 16 ? static_cast<uint32_t>(I) : static_cast<uint32_t>(Random());
      if (L.Valid < L.Container && ((Word >> (L.Container - 1)) & 1) == 0)
        Word &= ~((1u << (L.Container - L.Valid)) - 1); // keep clear of the overflow at the top
      for (unsigned K = 0; K < B; ++K)
        Data.push_back(static_cast<uint8_t>(Word >> (8 * K)));
    }
    Fmt F;
    F.Channels = 1;
    F.Bits = L.Valid;
    F.BlockAlign = static_cast<uint16_t>(B);
    Input In(SimpleWave(F, Data));
    std::vector<float> Block(Count);
    ASSERT_EQ(In.Wave.ReadFrames(Block.data(), static_cast<uint32_t>(Count)), Count);
    std::size_t Mismatches = 0;
    for (std::size_t I = 0; I < Count; ++I)
      Mismatches += std::bit_cast<uint32_t>(Block[I]) !=
                    std::bit_cast<uint32_t>(In.Wave.DecodeSample(WordAt(Data, I, B)));
    EXPECT_EQ(Mismatches, 0u) << L.Container << "/" << L.Valid;

    // Encoding, in two blocks: one of values in [-1, 1) only, one that also holds +1.0.
    for (std::size_t I = 0; I < Count; I += 3)
      Block[I] = std::uniform_real_distribution<float>(-1.0f, 1.0f)(Random);
    Block[Count / 3] = -1.0f;
    Block[Count - 2] = 1.0f;
    TempDir Dir;
    TExtWaveFile Out;
    Out.wFormatTag = WAVE_FORMAT_PCM;
    Out.nChannels = 1;
    Out.nBlockAlign = static_cast<uint16_t>(B);
    Out.wBitsPerSample = L.Container;
    Out.wValidBitsPerSample = L.Valid;
    Out.FileHandle = FileHandle(::open((Dir / "out.raw").c_str(), O_WRONLY | O_CREAT, 0644));
    const auto Half = static_cast<uint32_t>(Count / 2 - 5); // blocks not of whole vector groups
    ASSERT_EQ(Out.WriteFrames(Block.data(), Half), Half);
    ASSERT_EQ(Out.WriteFrames(Block.data() + Half, static_cast<uint32_t>(Count) - Half),
              Count - Half);
    const Bytes Written = ReadFile(Dir / "out.raw");
    Mismatches = 0;
    for (std::size_t I = 0; I < Count; ++I)
      Mismatches += WordAt(Written, I, B) !=
                    (Out.EncodeSample(Block[I]) & (B == 4 ? ~0u : (1u << (8 * B)) - 1));
    EXPECT_EQ(Mismatches, 0u) << L.Container << "/" << L.Valid;
  }
}

} // namespace
