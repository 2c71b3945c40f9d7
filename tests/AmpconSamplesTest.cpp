// ampcon end to end: what reaches the output file, sample by sample, and the progress lines.
#include "AmpconRunner.h"
#include "Installed.h"
#include "WaveBytes.h"
#include "WaveEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

using namespace ampcontest;
using namespace wavebytes;

namespace {

struct Format {
  const char* Name;
  uint16_t Tag, Bits, ValidBits; // Bits: the container
};

// The input formats, and how to read back a file's samples with the engine's own decoder.
const Format Inputs[] = {{"8-bit", 1, 8, 8},    {"16-bit", 1, 16, 16}, {"20-in-24-bit", 1, 24, 20},
                         {"24-bit", 1, 24, 24}, {"32-bit", 1, 32, 32}, {"float", 3, 32, 32}};

Fmt FileFormat(const Format& F, uint16_t Channels, uint32_t Rate) {
  return PlainFmt(F.Tag, F.Bits, F.ValidBits, Channels, Rate);
}

// Codes spread over the whole range of the significant bits, extremes included.
Bytes Ramp(const Format& F, std::size_t Samples) {
  if (F.Tag == 3) {
    std::vector<float> V(Samples);
    for (std::size_t I = 0; I < Samples; ++I)
      V[I] = -1.0f + 2.0f * static_cast<float>(I) / static_cast<float>(Samples - 1);
    return FloatSamples(V);
  }
  const int64_t Lo = -(int64_t{1} << (F.ValidBits - 1)), Hi = -Lo - 1;
  std::vector<int64_t> Codes(Samples);
  for (std::size_t I = 0; I < Samples; ++I) {
    const int64_t Code =
        Lo + static_cast<int64_t>((static_cast<__int128>(Hi - Lo) * I) / (Samples - 1));
    // Left-justified in the container; an 8-bit container is stored unsigned by IntSamples.
    Codes[I] = Code * (int64_t{1} << (F.Bits - F.ValidBits));
  }
  return IntSamples(Codes, F.Bits / 8);
}

// The engine configured for a format, for reference conversions.
struct Engine {
  ampliva::TExtWaveFile W;
  explicit Engine(const Format& F, uint16_t Channels = 1) {
    W.wFormatTag = F.Tag;
    W.nChannels = Channels;
    W.nBlockAlign = static_cast<uint16_t>(Channels * F.Bits / 8);
    W.wBitsPerSample = F.Bits;
    W.wValidBitsPerSample = F.ValidBits;
  }
  float Decode(const uint8_t* P) const {
    const unsigned B = W.wBitsPerSample / 8;
    if (W.wFormatTag == 3) {
      float V;
      std::memcpy(&V, P, 4);
      return V;
    }
    uint32_t Word = 0;
    for (unsigned I = 0; I < B; ++I)
      Word |= static_cast<uint32_t>(P[I]) << (8 * I);
    return W.DecodeSample(Word);
  }
  void Encode(float X, Bytes& Out) const {
    if (W.wFormatTag == 3) {
      uint32_t U;
      std::memcpy(&U, &X, 4);
      Append32(Out, U);
      return;
    }
    const uint32_t Word = W.EncodeSample(X);
    for (unsigned I = 0; I < W.wBitsPerSample / 8u; ++I)
      Out.push_back(static_cast<uint8_t>(Word >> (8 * I)));
  }
};

float Curve(float X, float Boost, float Limit) {
  const float Argument = static_cast<float>(static_cast<long double>(Boost) * X);
  return static_cast<float>(static_cast<long double>(ampliva::TanH(Argument)) * Limit);
}

Bytes DataOf(const Bytes& File, std::size_t HeaderSize) {
  return Bytes(File.begin() + static_cast<std::ptrdiff_t>(HeaderSize), File.end());
}

uint32_t Le32(const Bytes& B, std::size_t At) {
  return B[At] | B[At + 1] << 8 | B[At + 2] << 16 | static_cast<uint32_t>(B[At + 3]) << 24;
}

// soxi's sample count per channel, or -1.
long SoxFrames(const std::string& Path) {
  const std::string Command = "soxi -s '" + Path + "' 2>/dev/null";
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (!Pipe)
    return -1;
  long Frames = -1;
  if (std::fscanf(Pipe, "%ld", &Frames) != 1)
    Frames = -1;
  ::pclose(Pipe);
  return Frames;
}

class AmpconSamples : public ::testing::Test {
protected:
  TempDir Dir;
};

// Every input format to every output type: 900 mono frames at 8000 Hz make two full blocks of
// 400 and a final partial block of 100.
TEST_F(AmpconSamples, EveryInputFormatToEveryOutputType) {
  const std::pair<const char*, Format> Outputs[] = {{"", {}},
                                                    {"f", {"float", 3, 32, 32}},
                                                    {"2", {"16-bit", 1, 16, 16}},
                                                    {"3", {"24-bit", 1, 24, 24}},
                                                    {"4", {"32-bit", 1, 32, 32}}};
  constexpr std::size_t Frames = 900;
  const bool Sox = ampliva::test::Installed("soxi");
  for (const Format& In : Inputs) {
    const Bytes Data = Ramp(In, Frames);
    WriteFile(Dir / "in.wav", SimpleWave(FileFormat(In, 1, 8000), Data));
    const Engine InEngine(In);
    for (const auto& [Type, OutFormat] : Outputs) {
      const Format Out = *Type ? OutFormat : In;
      std::vector<std::string> Args{"/i=in.wav", "/o=out.wav", "/b=2", "/l=0.9", "/y"};
      if (*Type)
        Args.push_back(std::string("/t=") + Type);
      const RunResult R = RunAmpcon(Args, Dir.Path());
      const std::string Label = std::string(In.Name) + " /t=" + Type;
      ASSERT_EQ(R.ExitCode, 0) << Label << R.Out;

      const Engine OutEngine(Out);
      Bytes Expected;
      const std::size_t B = In.Bits / 8;
      for (std::size_t I = 0; I < Frames; ++I)
        OutEngine.Encode(Curve(InEngine.Decode(&Data[I * B]), 2, 0.9f), Expected);
      const Bytes File = ReadFile(Dir / "out.wav");
      ASSERT_EQ(File.size(), 44 + Expected.size()) << Label;
      EXPECT_EQ(Le32(File, 40), Expected.size()) << Label;
      EXPECT_EQ(Le32(File, 4), 36 + Expected.size()) << Label;
      EXPECT_EQ(File[34], Out.ValidBits) << Label; // the significant bits stand in the file
      EXPECT_TRUE(DataOf(File, 44) == Expected) << Label;
      // sox sizes a plain 20-bit file's frames by its bits field, not by its block alignment.
      if (Sox && Out.ValidBits % 8 == 0) {
        EXPECT_EQ(SoxFrames(Dir / "out.wav"), static_cast<long>(Frames)) << Label;
      }
    }
  }
  // Every byte was checked; only sox's count of the frames was not.
  if (!Sox)
    GTEST_SKIP() << "frames not counted by sox: " << ampliva::test::NotInstalled("soxi", "sox");
}

// Integer codes take their own paths (extremes among the codes, output words mapped per code);
// the same samples as floats take the float paths. Both runs must print the same levels and
// write the same floats, in both modes.
TEST_F(AmpconSamples, IntegerCodesAndTheirFloatsGiveTheSameRun) {
  constexpr std::size_t Frames = 900;
  for (const Format& In : Inputs) {
    if (In.Tag != 1)
      continue;
    const Bytes Data = Ramp(In, Frames);
    WriteFile(Dir / "in.wav", SimpleWave(FileFormat(In, 1, 8000), Data));
    const Engine InEngine(In);
    std::vector<float> Values;
    for (std::size_t I = 0; I < Frames; ++I)
      Values.push_back(InEngine.Decode(&Data[I * (In.Bits / 8)]));
    WriteFile(Dir / "floats.wav", SimpleWave(FileFormat(Inputs[5], 1, 8000), FloatSamples(Values)));
    for (const std::vector<std::string>& Mode :
         {std::vector<std::string>{"/b=3", "/l=0.8"}, std::vector<std::string>{"/a=-6", "/m=-1"}}) {
      const auto Run = [&](const char* Input, const char* Output) {
        std::vector<std::string> Args{std::string("/i=") + Input, std::string("/o=") + Output,
                                      "/t=f", "/y"};
        Args.insert(Args.end(), Mode.begin(), Mode.end());
        return RunAmpcon(Args, Dir.Path());
      };
      const RunResult FromCodes = Run("in.wav", "out-codes.wav");
      const RunResult FromFloats = Run("floats.wav", "out-floats.wav");
      const std::string Label = std::string(In.Name) + " " + Mode[0];
      ASSERT_EQ(FromCodes.ExitCode, 0) << Label << FromCodes.Out;
      std::string Expected = FromFloats.Out;
      const std::string FloatLine = "Sample type = float";
      Expected.replace(Expected.find(FloatLine), FloatLine.size(), "Sample type = integer");
      EXPECT_EQ(FromCodes.Out, Expected) << Label;
      EXPECT_TRUE(ReadFile(Dir / "out-codes.wav") == ReadFile(Dir / "out-floats.wav")) << Label;
    }
  }
}

std::vector<float> FloatsOf(const Bytes& File) {
  std::vector<float> V((File.size() - 44) / 4);
  std::memcpy(V.data(), File.data() + 44, V.size() * 4);
  return V;
}

Fmt MonoFloat(uint32_t Rate = 8000) {
  Fmt F;
  F.Tag = 3;
  F.Channels = 1;
  F.Rate = Rate;
  F.Bits = 32;
  return F;
}

TEST_F(AmpconSamples, ManualWorkedExample) {
  WriteFile(Dir / "in.wav",
            SimpleWave(MonoFloat(), FloatSamples({0.1f, 0.5f, 1.0f, -0.1f, -0.5f, -1.0f})));
  const RunResult R = RunAmpcon({"/i=in.wav", "/o=out.wav", "/b=5", "/l=0.9", "/t=f"}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Out;
  EXPECT_EQ(FloatsOf(ReadFile(Dir / "out.wav")),
            (std::vector<float>{0.41590545f, 0.88795286f, 0.89991826f, -0.41590545f, -0.88795286f,
                                -0.89991826f}));
}

TEST_F(AmpconSamples, AutomaticWorkedExample) {
  // Every block spans -0.1 to 0.1: the average half-range is 0.1, the level -20 dB.
  std::vector<float> In;
  for (int Block = 0; Block < 3; ++Block)
    for (int I = 0; I < 100; ++I)
      for (float X : {0.1f, -0.1f, 0.01f, 0.05f})
        In.push_back(X);
  WriteFile(Dir / "in.wav", SimpleWave(MonoFloat(), FloatSamples(In)));
  const RunResult R = RunAmpcon({"/i=in.wav", "/o=out.wav", "/a=-6", "/m=-1"}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Out;
  EXPECT_NE(
      R.Out.find("100.00% - Average dyn. range:   -20.00 dB | Maximum dyn. range:   -20.00 dB"),
      std::string::npos)
      << R.Out;
  const std::vector<float> Out = FloatsOf(ReadFile(Dir / "out.wav"));
  ASSERT_EQ(Out.size(), In.size());
  EXPECT_EQ(Out[0], 0.50118721f);
  EXPECT_EQ(Out[1], -0.50118721f);
  EXPECT_EQ(Out[2], 0.05662951f);
  EXPECT_EQ(Out[3], 0.27433673f);

  // The calibrated factors, given by hand, carry the larger samples to the ceiling.
  WriteFile(Dir / "big.wav", SimpleWave(MonoFloat(), FloatSamples({0.5f, 1.0f})));
  ASSERT_EQ(RunAmpcon({"/i=big.wav", "/o=big-out.wav", "/b=6.3625073", "/l=0.89125091"}, Dir.Path())
                .ExitCode,
            0);
  EXPECT_EQ(FloatsOf(ReadFile(Dir / "big-out.wav")),
            (std::vector<float>{0.88818133f, 0.89124560f}));
}

TEST_F(AmpconSamples, FullScaleWithLimitOneEncodesTheLargestCode) {
  Fmt F;
  F.Channels = 1;
  F.Rate = 8000;
  WriteFile(Dir / "in.wav", SimpleWave(F, IntSamples({32767, -32768}, 2)));
  const RunResult R = RunAmpcon({"/i=in.wav", "/o=out.wav", "/b=10", "/l=1"}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Out;
  EXPECT_EQ(DataOf(ReadFile(Dir / "out.wav"), 44), IntSamples({32767, -32768}, 2));
}

// How many block lines a run printed, and the last percentage before the closing line.
std::size_t BlockLines(const std::string& Out) {
  std::size_t N = 0;
  for (std::size_t P = Out.find("% - Act.:"); P != std::string::npos;
       P = Out.find("% - Act.:", P + 1))
    ++N;
  return N;
}

TEST_F(AmpconSamples, BatchBoundariesAndTheEndOfTheData) {
  // 400 Hz mono: 20 frames a block, 640 frames a batch of 32 blocks.
  struct Case {
    const char* Name;
    std::size_t Frames;     // frames in the data chunk
    std::size_t HeldFrames; // frames the file really holds (a truncated file holds fewer)
    bool TrailingChunk;
    std::size_t Lines;
  };
  const Case Cases[] = {
      {"one block", 20, 20, false, 1},           {"one batch", 640, 640, false, 32},
      {"two batches", 1280, 1280, false, 64},    {"final partial block", 655, 655, false, 33},
      {"chunk after the data", 30, 30, true, 2}, {"truncated data chunk", 100, 70, false, 4},
  };
  for (const Case& C : Cases) {
    std::vector<float> Samples(C.HeldFrames);
    for (std::size_t I = 0; I < Samples.size(); ++I)
      Samples[I] = (I % 2) ? 0.25f : -0.25f;
    std::vector<Chunk> Chunks{FmtChunk(MonoFloat(400)), Chunk{"data", FloatSamples(Samples),
                                                              static_cast<uint32_t>(C.Frames * 4)}};
    if (C.TrailingChunk)
      Chunks.push_back(Chunk{"LIST", Bytes(64, 0x7F)});
    WriteFile(Dir / "in.wav", Riff(Chunks));
    const RunResult R = RunAmpcon({"/i=in.wav", "/o=out.wav", "/b=1", "/l=1", "/y"}, Dir.Path());
    ASSERT_EQ(R.ExitCode, 0) << C.Name;
    EXPECT_EQ(BlockLines(R.Out), C.Lines) << C.Name;
    EXPECT_NE(R.Out.find("\r100.00% - Act.:"), std::string::npos) << C.Name;
    // tanh(0.25) lies at -12.22 dB.
    EXPECT_NE(
        R.Out.find(
            "dB\r100.00% - Average dyn. range:   -12.22 dB | Maximum dyn. range:   -12.22 dB\r\n"),
        std::string::npos)
        << C.Name;
    const Bytes Out = ReadFile(Dir / "out.wav");
    EXPECT_EQ(Le32(Out, 40), C.HeldFrames * 4) << C.Name; // the header declares what follows
    EXPECT_EQ(Out.size(), 44 + C.HeldFrames * 4) << C.Name;
  }
}

TEST_F(AmpconSamples, SilencePrintsTheLevelOfZeroAmplitude) {
  WriteFile(Dir / "in.wav", SimpleWave(MonoFloat(), Bytes(4 * 400)));
  const RunResult R = RunAmpcon({"/i=in.wav", "/o=out.wav", "/b=5", "/l=0.9"}, Dir.Path());
  EXPECT_EQ(R.ExitCode, 0);
  EXPECT_EQ(
      R.Out.substr(R.Out.find("Sample type")),
      "Sample type = float\r\n"
      "  0.00% - \r100.00% - Act.: -2147483648.00 dB | Avg.: -2147483648.00 dB | Max.: "
      "-2147483648.00 dB\r"
      "100.00% - Average dyn. range: -2147483648.00 dB | Maximum dyn. range: -2147483648.00 dB\r\n"
      "Processing time: hh:nn:ss.zzz\r\n\r\n");
}

// A mono file with the extensible format chunk, which the first read refuses.
Bytes ExtensibleMono() {
  Fmt F;
  F.Tag = 0xFFFE;
  F.Channels = 1;
  F.Rate = 8000;
  return SimpleWave(F, Bytes(64), 40);
}

TEST_F(AmpconSamples, ExtensibleInputFailsAtTheFirstRead) {
  WriteFile(Dir / "in.wav", ExtensibleMono());
  // The output created before the failure never takes its name: an earlier file stays as it was,
  // and a free name stays free.
  WriteFile(Dir / "out.wav", Bytes{'k', 'e', 'e', 'p'});
  for (const char* Type : {"/t=", "/t=2"}) {
    for (const char* Name : {"/o=out.wav", "/o=new.wav"}) {
      const RunResult R = RunAmpcon({"/i=in.wav", Name, "/b=5", "/l=0.9", Type, "/y"}, Dir.Path());
      EXPECT_EQ(R.ExitCode, 1);
      // No type line; the progress prefix never shows.
      EXPECT_TRUE(R.Out.ends_with(" audio\r\n\r\n*ERROR* - Unsupported codec.\r\n\r\n")) << R.Out;
      EXPECT_EQ(R.Out.find("Sample type"), std::string::npos);
      EXPECT_EQ(Listing(Dir.Path()), (std::vector<std::string>{"in.wav", "out.wav"}));
      EXPECT_EQ(ReadFile(Dir / "out.wav"), (Bytes{'k', 'e', 'e', 'p'}));
    }
  }
}

TEST_F(AmpconSamples, WriteFailureEndsTheRunWithTheEngineError) {
  WriteFile(Dir / "in.wav", SimpleWave(MonoFloat(), FloatSamples(std::vector<float>(800, 0.5f))));
  // A full device refuses the header already.
  RunResult R = RunAmpcon({"/i=in.wav", "/o=/dev/full", "/b=5", "/l=0.9", "/y"}, Dir.Path());
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_TRUE(R.Out.ends_with("*ERROR* - File I/O error writing RIFF header.\r\n\r\n")) << R.Out;
  // A file size limit lets the header through and stops the first block: never a normal end.
  R = RunAmpcon({"/i=in.wav", "/o=out.wav", "/b=5", "/l=0.9"}, Dir.Path(), "", "C", 100);
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_TRUE(
      R.Out.ends_with("dB\r*ERROR* - File I/O error writing float wave data block.\r\n\r\n"))
      << R.Out;
  EXPECT_EQ(R.Out.find("Average dyn. range"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Dir / "out.wav")); // a failed run leaves no output
}

// A failed run leaves a device as it is (as root, removing /dev/null would break the system),
// and an earlier file at the name as it was, whether the question was answered No or Yes.
TEST_F(AmpconSamples, FailedRunLeavesDevicesAndEarlierFilesAlone) {
  WriteFile(Dir / "in.wav", ExtensibleMono());
  RunResult R = RunAmpcon({"/i=in.wav", "/o=/dev/null", "/b=5", "/l=0.9", "/y"}, Dir.Path());
  EXPECT_TRUE(R.Out.ends_with("*ERROR* - Unsupported codec.\r\n\r\n")) << R.Out;
  struct stat St {};
  ASSERT_EQ(::stat("/dev/null", &St), 0);
  EXPECT_TRUE(S_ISCHR(St.st_mode));

  const Bytes Good = SimpleWave(MonoFloat(), FloatSamples({0.25f}));
  WriteFile(Dir / "good.wav", Good);
  R = RunAmpcon({"/i=in.wav", "/o=good.wav", "/b=5", "/l=0.9"}, Dir.Path(), "n");
  EXPECT_TRUE(R.Out.ends_with("*ERROR* - Output file already exists.\r\n\r\n")) << R.Out;
  EXPECT_EQ(ReadFile(Dir / "good.wav"), Good);
  R = RunAmpcon({"/i=in.wav", "/o=good.wav", "/b=5", "/l=0.9"}, Dir.Path(), "y");
  EXPECT_TRUE(R.Out.ends_with("*ERROR* - Unsupported codec.\r\n\r\n")) << R.Out;
  EXPECT_EQ(ReadFile(Dir / "good.wav"), Good);
}

// A header may declare blocks far beyond the file: 32767 channels of one byte per frame make
// blocks of 32767 x 32767 samples. The buffers are sized by the frames the file holds, so the
// first read refuses the format with its own message even with little memory at hand.
TEST_F(AmpconSamples, BlockBuffersSizedByTheFileNotTheHeader) {
  Fmt F;
  F.Channels = 32767;
  F.Rate = 20;
  F.BlockAlign = 1;
  F.Bits = 8;
  WriteFile(Dir / "in.wav", SimpleWave(F, {}));
  ASSERT_EQ(ReadFile(Dir / "in.wav").size(), 44u);
  WriteFile(Dir / "in48.wav", SimpleWave(F, Bytes(4, 0x80)));
#if defined(__SANITIZE_ADDRESS__)
  const long Memory = -1; // the sanitizer's shadow memory needs the whole address space
#else
  const long Memory = 1L << 30;
#endif
  const std::vector<std::vector<std::string>> Runs{{"/i=in.wav", "/b=5", "/l=0.9"},
                                                   {"/i=in.wav", "/a=-6", "/m=-1"},
                                                   {"/i=in48.wav", "/b=5", "/l=0.9"},
                                                   {"/i=in48.wav", "/a=-6", "/m=-1"}};
  for (std::vector<std::string> Args : Runs) {
    Args.insert(Args.end(), {"/o=out.wav", "/y"});
    RunResult R = RunAmpcon(Args, Dir.Path(), "", "C", -1, Memory);
    EXPECT_EQ(R.ExitCode, 1) << Args[0] << Args[1];
    EXPECT_TRUE(R.Out.ends_with("*ERROR* - Unsupported integer format.\r\n\r\n"))
        << Args[0] << Args[1] << R.Out;
  }
}

// A batch goes out in one write; a write that fails in the middle of the second batch still ends
// the run with the writer's error right after that batch's block lines.
TEST_F(AmpconSamples, WriteFailureInTheMiddleOfABatchEndsTheRunWithTheWritersError) {
  // 8 kHz mono: blocks of 400 frames, batches of 12,800; three batches' worth of frames.
  constexpr std::size_t Frames = 3 * 12800;
  const struct {
    const char* Name;
    Fmt In;
    const char* Type;
    unsigned OutBytes;
    const char* Message;
  } Cases[] = {
      {"float", MonoFloat(), "/t=f", 4, "File I/O error writing float wave data block."},
      {"16-bit to 24-bit", FileFormat(Inputs[1], 1, 8000), "/t=3", 3,
       "File I/O error writing integer wave data block."},
  };
  for (const auto& C : Cases) {
    const Bytes Data = C.In.Tag == 3 ? FloatSamples(std::vector<float>(Frames, 0.25f))
                                     : IntSamples(std::vector<int64_t>(Frames, 8192), 2);
    WriteFile(Dir / "in.wav", SimpleWave(C.In, Data));
    const long Limit = 44 + C.OutBytes * (12800 + 5000);
    const RunResult R = RunAmpcon({"/i=in.wav", "/o=out.wav", "/b=5", "/l=0.9", C.Type, "/y"},
                                  Dir.Path(), "", "C", Limit);
    EXPECT_EQ(R.ExitCode, 1) << C.Name;
    EXPECT_TRUE(R.Out.ends_with("dB\r*ERROR* - " + std::string(C.Message) + "\r\n\r\n"))
        << C.Name << ": " << R.Out;
    std::size_t BlockLines = 0;
    for (std::size_t At = 0; (At = R.Out.find("Act.:", At)) != std::string::npos; ++At)
      ++BlockLines;
    EXPECT_EQ(BlockLines, 64u) << C.Name; // both batches measured, the third never read
  }
}

} // namespace
