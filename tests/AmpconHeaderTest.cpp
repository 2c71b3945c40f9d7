// Header faults in the modes that read headers as written (loudness mode, the report, folder
// runs), end to end: a truncated data chunk is reported as truncated, an extensible output
// declares the bits its codes use, and a channel mask with fewer bits than channels is weighed as
// BS.1770 weighs it, by libebur128.
#include "AmpconRunner.h"
#include "LoudnessFixtures.h"
#include "WaveBytes.h"
#include "WaveEngine.h"

#include <gtest/gtest.h>

#include <ebur128.h>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace ampcontest;
using namespace loudnessfixtures;
using namespace wavebytes;

namespace {

// 16-bit stereo tones at 44.1 kHz: Seconds of them in the file, Declared seconds in the header.
Bytes TruncatedWave(double Seconds, double Declared) {
  const Bytes Samples = Stored(Int16, Signal(Kind::Tones, 2, 44100, Seconds, -6));
  return Riff({FmtChunk(PlainFmt(1, 16, 16, 2, 44100)),
               {"data", Samples, static_cast<uint32_t>(Declared * 44100 * 4)}});
}

std::string LineWith(const std::string& Out, const std::string& Start) {
  const std::size_t At = Out.find(Start);
  return At == std::string::npos ? "" : Out.substr(At, Out.find("\r\n", At) - At);
}

// The file ends a second before its data chunk's declared end: the frames there are are read and
// measured, and the report says the input is truncated, in text, in JSON and in a folder's
// summary, where "done" would pass it for whole. A whole file says nothing of the kind.
TEST(AmpconHeaderFaults, TruncatedDataIsReportedAsTruncated) {
  TempDir Dir;
  WriteFile(Dir / "cut.wav", TruncatedWave(3, 4));
  WriteFile(Dir / "whole.wav", TruncatedWave(3, 3));
  const std::string Line =
      "Input truncated: its data chunk declares 176400 frames, the file holds 132300; those were "
      "read.";

  const RunResult Text = RunAmpcon({"/i=cut.wav", "/r"}, Dir.Path());
  ASSERT_EQ(Text.ExitCode, 0) << Text.Out;
  EXPECT_EQ(LineWith(Text.Out, "Input truncated:"), Line) << Text.Out;
  const RunResult Whole = RunAmpcon({"/i=whole.wav", "/r"}, Dir.Path());
  ASSERT_EQ(Whole.ExitCode, 0) << Whole.Out;
  EXPECT_EQ(Whole.Out.find("truncated"), std::string::npos) << Whole.Out;
  // The same samples, the same figures.
  EXPECT_EQ(LineWith(Text.Out, "Input loudness:"), LineWith(Whole.Out, "Input loudness:"));

  const RunResult Json = RunAmpcon({"/i=cut.wav", "/o=out.wav", "/u=-16", "/r=json"}, Dir.Path());
  ASSERT_EQ(Json.ExitCode, 0) << Json.Out;
  EXPECT_EQ(LineWith(Json.Out, "Input truncated:"), Line) << Json.Out;
  EXPECT_TRUE(std::regex_match(
      LastLine(Json.Out),
      std::regex("\\{\"input\":\\{[^}]*\\},\"truncated\":true,\"frames_declared\":176400,"
                 "\"frames_read\":132300,\"output\":\\{[^}]*\\},.*\\}")))
      << LastLine(Json.Out);
  // The output holds, and declares, the frames that were read.
  ampliva::TExtWaveFile Out;
  Out.LoadHeader(Dir / "out.wav");
  EXPECT_EQ(Out.DataSize, 132300u * 4);
  const RunResult WholeJson = RunAmpcon({"/i=whole.wav", "/r=json"}, Dir.Path());
  EXPECT_EQ(LastLine(WholeJson.Out).find("truncated"), std::string::npos);

  // A manual run reads the same input as it always has: no word of it.
  const RunResult Manual = RunAmpcon({"/i=cut.wav", "/o=manual.wav", "/b=2", "/l=0.9"}, Dir.Path());
  ASSERT_EQ(Manual.ExitCode, 0) << Manual.Out;
  EXPECT_EQ(Manual.Out.find("truncated"), std::string::npos) << Manual.Out;

  std::filesystem::create_directory(Dir / "in");
  std::filesystem::copy_file(Dir / "cut.wav", Dir / "in/cut.wav");
  std::filesystem::copy_file(Dir / "whole.wav", Dir / "in/whole.wav");
  const RunResult Folder = RunAmpcon({"/f=in", "/o=boosted", "/a=-6", "/m=-1"}, Dir.Path());
  ASSERT_EQ(Folder.ExitCode, 0) << Folder.Out;
  EXPECT_TRUE(std::regex_search(Folder.Out, std::regex("\r\ncut\\.wav [^\r]* truncated\r\n")))
      << Folder.Out;
  EXPECT_TRUE(std::regex_search(Folder.Out, std::regex("\r\nwhole\\.wav [^\r]* done\r\n")))
      << Folder.Out;
  const RunResult FolderJson =
      RunAmpcon({"/f=in", "/o=boosted", "/a=-6", "/m=-1", "/r=json", "/y"}, Dir.Path());
  ASSERT_EQ(FolderJson.ExitCode, 0) << FolderJson.Out;
  EXPECT_TRUE(
      std::regex_match(LastLine(FolderJson.Out),
                       std::regex("\\{\"files\":\\[\\{\"name\":\"cut\\.wav\",.*,\"truncated\":true,"
                                  "\"frames_declared\":176400,\"frames_read\":132300\\},"
                                  "\\{\"name\":\"whole\\.wav\",.*\"limit_factor\":[0-9.e-]+,"
                                  "\"gain_db\":-?[0-9.]+,\"curve_db\":[0-9.]+\\}\\]\\}")))
      << LastLine(FolderJson.Out);
}

// An extensible input of 20 significant bits in 24: the output's codes use all 24 (the curve's
// output is coded to the container), and its header declares them, where it declared the input's
// 20 and so called bits padding that carry the signal.
TEST(AmpconHeaderFaults, ExtensibleOutputDeclaresTheBitsItsCodesUse) {
  TempDir Dir;
  Fmt F;
  F.Tag = 0xFFFE;
  F.Bits = 24;
  F.ValidBits = 20;
  F.BlockAlign = 6;
  const std::vector<float> Values = Signal(Kind::Tones, 2, 48000, 5, -3);
  F.Rate = 48000;
  // 20-bit codes, left-justified in their 24-bit containers.
  std::vector<int64_t> Codes;
  for (float V : Values)
    Codes.push_back(static_cast<int64_t>(std::lround(V * 524287.0)) * 16);
  WriteFile(Dir / "in.wav", SimpleWave(F, IntSamples(Codes, 3), 40));
  for (const std::vector<std::string>& Mode :
       {std::vector<std::string>{"/b=2", "/l=0.9", "/r"}, {"/u=-16"}}) {
    std::vector<std::string> Args{"/i=in.wav", "/o=out.wav", "/y"};
    Args.insert(Args.end(), Mode.begin(), Mode.end());
    SCOPED_TRACE(Mode.front());
    const RunResult R = RunAmpcon(Args, Dir.Path());
    ASSERT_EQ(R.ExitCode, 0) << R.Out;
    const Bytes Out = ReadFile(Dir / "out.wav");
    ASSERT_GT(Out.size(), 68u);
    const auto At16 = [&](std::size_t I) { return Out[I] | Out[I + 1] << 8; };
    EXPECT_EQ(At16(20), 0xFFFE);
    EXPECT_EQ(At16(34), 24); // container
    EXPECT_EQ(At16(38), 24); // significant bits: all of them
    // Every bit below the input's 20 carries signal somewhere.
    unsigned LowBits = 0;
    for (std::size_t I = 68; I + 3 <= Out.size(); I += 3)
      LowBits |= Out[I] & 0x0F;
    EXPECT_EQ(LowBits, 0x0Fu);
    if (Mode.front() == "/u=-16") {
      EXPECT_NEAR(Measure(Dir / "out.wav").Lufs, -16, 0.1);
    }
  }
}

// libebur128's integrated loudness of a file read by the engine, its channels weighed as Types.
double LibLufs(const std::string& Path, const std::vector<int>& Types) {
  ampliva::TExtWaveFile W;
  W.ReadsExtensible = true;
  W.LoadHeader(Path);
  ebur128_state* St = ebur128_init(W.nChannels, W.nSamplesPerSec, EBUR128_MODE_I);
  for (unsigned C = 0; C < Types.size(); ++C)
    ebur128_set_channel(St, C, Types[C]);
  std::vector<float> Block(4096 * W.nChannels);
  for (uint32_t Got; (Got = W.ReadFrames(Block.data(), 4096)) > 0;)
    ebur128_add_frames_float(St, Block.data(), Got);
  double Lufs = 0;
  ebur128_loudness_global(St, &Lufs);
  ebur128_destroy(&St);
  return Lufs;
}

// A six-channel extensible file whose mask names fewer speakers than it has channels: the
// unnamed ones weigh 1.0 (libebur128's centre), and the LFE is left out only where the mask names
// it, never guessed from the count.
TEST(AmpconHeaderFaults, MaskWithFewerBitsThanChannelsWeighsTheUnnamedAsOne) {
  constexpr int L = EBUR128_LEFT, R = EBUR128_RIGHT, C = EBUR128_CENTER, Off = EBUR128_UNUSED,
                Ls = EBUR128_LEFT_SURROUND, Rs = EBUR128_RIGHT_SURROUND;
  struct TCase {
    uint32_t Mask;
    std::vector<int> Types;
  };
  const TCase Cases[] = {
      {0x7, {L, R, C, C, C, C}},      // L R C named; three unnamed
      {0xF, {L, R, C, Off, C, C}},    // the LFE named; two unnamed
      {0x3F, {L, R, C, Off, Ls, Rs}}, // 5.1 in full
      {0x33, {L, R, Ls, Rs, C, C}},   // quad; two unnamed
  };
  TempDir Dir;
  // Channels of their own levels, so that a weight on the wrong channel shows.
  std::vector<float> Values = Signal(Kind::Noise, 6, 48000, 6, -3);
  for (std::size_t I = 0; I < Values.size(); ++I)
    Values[I] *= 0.25f + 0.15f * static_cast<float>(I % 6);
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Mask);
    Fmt F;
    F.Tag = 0xFFFE;
    F.Channels = 6;
    F.Rate = 48000;
    F.Bits = 24;
    F.ValidBits = 24;
    F.ChannelMask = K.Mask;
    WriteFile(Dir / "six.wav", SimpleWave(F, Stored(Int24, Values), 40));
    const RunResult Run = RunAmpcon({"/i=six.wav", "/r=json"}, Dir.Path());
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out;
    std::smatch Found;
    const std::string Last = LastLine(Run.Out);
    ASSERT_TRUE(std::regex_search(Last, Found, std::regex("\"integrated_lufs\":(-?[0-9.]+)")))
        << Last;
    EXPECT_NEAR(std::stod(Found[1]), LibLufs(Dir / "six.wav", K.Types), 0.015);
  }
}

} // namespace
