// ampcon's loudness mode and report end to end: the written output measured by libebur128, the
// failures, the modes' precedence and the report's lines.
#include "AmpconRunner.h"
#include "WaveBytes.h"
#include "WaveEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ebur128.h>
#include <filesystem>
#include <numbers>
#include <random>

using namespace ampcontest;
using namespace wavebytes;

namespace {

constexpr double Pi = std::numbers::pi;

struct Format {
  const char* Name;
  uint16_t Tag, Bits;
};
const Format Int8{"8-bit", 1, 8}, Int16{"16-bit", 1, 16}, Int24{"24-bit", 1, 24},
    Float32{"float", 3, 32};

// Samples in [-1, 1) stored in a format, rounded to its codes.
Bytes Stored(const Format& F, const std::vector<float>& Values) {
  if (F.Tag == 3)
    return FloatSamples(Values);
  const double Scale = std::ldexp(1.0, F.Bits - 1);
  std::vector<int64_t> Codes;
  for (float V : Values)
    Codes.push_back(std::clamp<int64_t>(std::llround(V * Scale), static_cast<int64_t>(-Scale),
                                        static_cast<int64_t>(Scale - 1)));
  return IntSamples(Codes, F.Bits / 8);
}

// Signals of a few kinds, interleaved, at a peak level in dBFS.
enum class Kind { Tones, Bursts, Noise, Silence };
std::vector<float> Signal(Kind K, unsigned Channels, unsigned Rate, double Seconds, double PeakDb) {
  std::mt19937 Random(7);
  std::normal_distribution<double> Normal(0, 1);
  const auto Frames = static_cast<std::size_t>(Seconds * Rate);
  std::vector<double> V(Frames * Channels);
  for (std::size_t I = 0; I < Frames; ++I) {
    const double T = static_cast<double>(I) / Rate;
    for (unsigned C = 0; C < Channels; ++C) {
      double X = 0;
      switch (K) {
      case Kind::Tones: // chords whose notes swell and fade, like music
        X = std::sin(2 * Pi * 220 * T) * (0.6 + 0.4 * std::sin(2 * Pi * 0.5 * T)) +
            0.5 * std::sin(2 * Pi * (330 + 10 * C) * T) * (0.5 + 0.5 * std::sin(2 * Pi * 1.3 * T)) +
            0.3 * std::sin(2 * Pi * 1760 * T) * std::exp(-3 * std::fmod(T, 0.7));
        break;
      case Kind::Bursts: // syllables: noisy bursts with pauses, like speech
        X = Normal(Random) * std::pow(std::max(0.0, std::sin(2 * Pi * 2.7 * T)), 2) *
            (std::fmod(T, 3.0) < 2.2 ? 1.0 : 0.02);
        break;
      case Kind::Noise:
        X = Normal(Random);
        break;
      case Kind::Silence:
        break;
      }
      V[I * Channels + C] = X;
    }
  }
  double Peak = 0;
  for (double X : V)
    Peak = std::max(Peak, std::fabs(X));
  std::vector<float> Out(V.size());
  const double Gain = Peak > 0 ? std::pow(10.0, PeakDb / 20) / Peak : 0;
  for (std::size_t I = 0; I < V.size(); ++I)
    Out[I] = static_cast<float>(V[I] * Gain);
  return Out;
}

std::string MakeInput(const TempDir& Dir, const std::string& Name, const Format& F,
                      unsigned Channels, unsigned Rate, const std::vector<float>& Values) {
  const std::string Path = Dir / Name;
  WriteFile(Path, SimpleWave(PlainFmt(F.Tag, F.Bits, F.Bits, Channels, Rate), Stored(F, Values)));
  return Path;
}

struct Measured {
  uint16_t Tag, Bits, Channels;
  uint32_t Rate;
  double Lufs, TruePeakDb;
};

// The file read back by the engine's decoder and measured by libebur128.
Measured Measure(const std::string& Path) {
  ampliva::TExtWaveFile W;
  W.LoadHeader(Path);
  Measured M{W.wFormatTag, W.wBitsPerSample, W.nChannels, W.nSamplesPerSec, 0, 0};
  ebur128_state* St =
      ebur128_init(W.nChannels, W.nSamplesPerSec, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  std::vector<float> Block(4096 * W.nChannels);
  for (uint32_t Got; (Got = W.ReadFrames(Block.data(), 4096)) > 0;)
    ebur128_add_frames_float(St, Block.data(), Got);
  ebur128_loudness_global(St, &M.Lufs);
  double Peak = 0;
  for (unsigned C = 0; C < W.nChannels; ++C) {
    double P;
    ebur128_true_peak(St, C, &P);
    Peak = std::max(Peak, P);
  }
  M.TruePeakDb = 20 * std::log10(Peak);
  ebur128_destroy(&St);
  return M;
}

struct TargetCase {
  const char* Name;
  Kind Signal;
  Format In;
  unsigned Channels, Rate;
  double PeakDb;
  const char* Target;
  const char* Ceiling; // nullptr: /p not given (-1 dBTP)
  const char* Type;    // nullptr: no /t
};

// The case's name, so that the registered test names are the same from build to build (the
// default printer shows the struct's bytes, pointers and padding included).
void PrintTo(const TargetCase& C, std::ostream* Out) {
  *Out << C.Name;
}

class AmpconLoudness : public ::testing::TestWithParam<TargetCase> {};

TEST_P(AmpconLoudness, TheWrittenOutputMeasuresTheTargetUnderTheCeiling) {
  const TargetCase& C = GetParam();
  TempDir Dir;
  const std::string In = MakeInput(Dir, "in.wav", C.In, C.Channels, C.Rate,
                                   Signal(C.Signal, C.Channels, C.Rate, 75, C.PeakDb));
  std::vector<std::string> Args{"/i=in.wav", "/o=out.wav", std::string("/u=") + C.Target};
  if (C.Ceiling)
    Args.push_back(std::string("/p=") + C.Ceiling);
  if (C.Type)
    Args.push_back(std::string("/t=") + C.Type);
  const RunResult R = RunAmpcon(Args, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Out;
  EXPECT_NE(R.Out.find("Boost factor: "), std::string::npos);
  EXPECT_NE(R.Out.find("Output: integrated "), std::string::npos);

  const Measured Out = Measure(Dir / "out.wav");
  const double Target = std::stod(C.Target);
  const double Ceiling = C.Ceiling ? std::stod(C.Ceiling) : -1.0;
  EXPECT_NEAR(Out.Lufs, Target, 0.1) << R.Out;
  EXPECT_LE(Out.TruePeakDb, Ceiling) << R.Out;
  // Rate and channels kept, and the sample type unless /t names another.
  EXPECT_EQ(Out.Rate, C.Rate);
  EXPECT_EQ(Out.Channels, C.Channels);
  const Format Expected = !C.Type            ? C.In
                          : C.Type[0] == 'f' ? Float32
                          : C.Type[0] == '2' ? Int16
                                             : Int24;
  EXPECT_EQ(Out.Tag, Expected.Tag);
  EXPECT_EQ(Out.Bits, Expected.Bits);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, AmpconLoudness,
    ::testing::Values(
        // Compression: the target lies above what a plain gain reaches at the ceiling.
        TargetCase{"tones_16_stereo_podcast", Kind::Tones, Int16, 2, 44100, -3, "-16", nullptr,
                   nullptr},
        TargetCase{"bursts_24_mono_podcast", Kind::Bursts, Int24, 1, 48000, -6, "-16", "-1",
                   nullptr},
        TargetCase{"noise_float_stereo_loud", Kind::Noise, Float32, 2, 48000, -12, "-9", "-1", "2"},
        TargetCase{"bursts_8_mono", Kind::Bursts, Int8, 1, 44100, -1, "-16", "-1", nullptr},
        // A plain gain: up (ATSC under -2 dBTP) and down (attenuation of a loud input).
        TargetCase{"tones_16_stereo_atsc", Kind::Tones, Int16, 2, 48000, -20, "-24", "-2", "3"},
        TargetCase{"noise_24_stereo_attenuated", Kind::Noise, Int24, 2, 44100, -1, "-23", nullptr,
                   "f"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct FailureCase {
  const char* Name;
  Kind Signal;
  double Seconds, PeakDb;
  std::vector<std::string> Options;
  const char* Message;
};

TEST(AmpconLoudnessFailures, ExitOneWithTheirLineAndNoOutput) {
  const FailureCase Cases[] = {
      // Quiet tones: B up to 10 cannot compress them to -5 LUFS under -9 dBTP.
      {"out_of_reach",
       Kind::Tones,
       30,
       -30,
       {"/u=-5", "/p=-9"},
       "*ERROR* - Target loudness -5.00 LUFS is out of reach: at most "},
      {"silent", Kind::Silence, 5, 0, {"/u=-16"}, "*ERROR* - Input file is silent"},
      {"shorter_than_a_block",
       Kind::Tones,
       0.35,
       -6,
       {"/u=-16"},
       "*ERROR* - Input file is shorter than one 400 ms loudness block."},
      {"target_too_low",
       Kind::Tones,
       5,
       -6,
       {"/u=-40.5"},
       "*ERROR* - Value too small: -40.5 < -40"},
      {"target_too_high", Kind::Tones, 5, -6, {"/u=-4"}, "*ERROR* - Value too big: -4 > -5"},
      {"ceiling_too_high",
       Kind::Tones,
       5,
       -6,
       {"/u=-16", "/p=0.5"},
       "*ERROR* - Value too big: 0.5 > 0"},
      {"ceiling_not_a_number",
       Kind::Tones,
       5,
       -6,
       {"/u=-16", "/p=x"},
       "*ERROR* - Invalid numeric format"},
  };
  for (const FailureCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TempDir Dir;
    MakeInput(Dir, "in.wav", Int16, 2, 44100, Signal(C.Signal, 2, 44100, C.Seconds, C.PeakDb));
    std::vector<std::string> Args{"/i=in.wav", "/o=out.wav"};
    Args.insert(Args.end(), C.Options.begin(), C.Options.end());
    const RunResult R = RunAmpcon(Args, Dir.Path());
    EXPECT_EQ(R.ExitCode, 1) << R.Out;
    EXPECT_NE(R.Out.find(C.Message), std::string::npos) << R.Out;
    EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{"in.wav"});
  }
}

// The meter derives its K-weighting from 8 to 384 kHz: a report or loudness mode on any other rate
// fails before anything is written, and a job without them runs as before.
TEST(AmpconLoudnessFailures, RatesOutsideTheMetersRange) {
  for (const unsigned Rate : {4000u, 400000u}) {
    SCOPED_TRACE(Rate);
    TempDir Dir;
    MakeInput(Dir, "in.wav", Int16, 2, Rate, Signal(Kind::Tones, 2, Rate, 1, -6));
    const std::string Message = "*ERROR* - Sample rate " + std::to_string(Rate) +
                                " Hz is outside the loudness meter's range of 8000 to 384000 Hz.";
    for (const std::vector<std::string>& Options : {std::vector<std::string>{"/r"},
                                                    {"/o=out.wav", "/u=-16"},
                                                    {"/o=out.wav", "/b=5", "/l=0.9", "/r=json"}}) {
      std::vector<std::string> Args{"/i=in.wav"};
      Args.insert(Args.end(), Options.begin(), Options.end());
      const RunResult R = RunAmpcon(Args, Dir.Path());
      EXPECT_EQ(R.ExitCode, 1) << R.Out;
      EXPECT_NE(R.Out.find(Message), std::string::npos) << R.Out;
      EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{"in.wav"});
    }
    EXPECT_EQ(RunAmpcon({"/i=in.wav", "/o=out.wav", "/b=5", "/l=0.9"}, Dir.Path()).ExitCode, 0);
  }
}

TEST(AmpconLoudnessModes, ManualThenAutomaticThenLoudness) {
  TempDir Dir;
  MakeInput(Dir, "in.wav", Int16, 2, 44100, Signal(Kind::Tones, 2, 44100, 10, -6));
  const auto Output = [&](std::vector<std::string> Options) {
    std::vector<std::string> Args{"/i=in.wav", "/o=out.wav", "/y"};
    Args.insert(Args.end(), Options.begin(), Options.end());
    const RunResult R = RunAmpcon(Args, Dir.Path());
    EXPECT_EQ(R.ExitCode, 0) << R.Out;
    return std::make_pair(ReadFile(Dir / "out.wav"), R.Out);
  };
  const auto Manual = Output({"/b=5", "/l=0.9"});
  const auto Auto = Output({"/a=-6", "/m=-1"});
  // The pairs win over /u, which is then not read at all (an invalid value does no harm).
  EXPECT_EQ(Output({"/b=5", "/l=0.9", "/u=-16"}), Manual);
  EXPECT_EQ(Output({"/a=-6", "/m=-1", "/u=x", "/p=y"}), Auto);
  // An incomplete pair leaves /u in charge.
  const auto Loud = Output({"/b=5", "/u=-16"});
  EXPECT_NE(Loud.second.find("Boost factor: "), std::string::npos);
  // /p without /u makes no job: the usage text.
  const RunResult Usage = RunAmpcon({"/i=in.wav", "/o=out2.wav", "/p=-1"}, Dir.Path());
  EXPECT_EQ(Usage.ExitCode, 2);
  EXPECT_NE(Usage.Out.find("Syntax: "), std::string::npos);
}

TEST(AmpconLoudnessReport, AReportChangesNoByteOfTheOutput) {
  TempDir Dir;
  MakeInput(Dir, "in.wav", Int24, 2, 48000, Signal(Kind::Bursts, 2, 48000, 6, -3));
  for (const std::vector<std::string>& Mode :
       {std::vector<std::string>{"/b=5", "/l=0.9"}, {"/a=-6", "/m=-1", "/t=2"}}) {
    std::vector<std::string> Plain{"/i=in.wav", "/o=plain.wav", "/y"};
    Plain.insert(Plain.end(), Mode.begin(), Mode.end());
    std::vector<std::string> Reported = Plain;
    Reported[1] = "/o=reported.wav";
    Reported.push_back("/r");
    const RunResult A = RunAmpcon(Plain, Dir.Path());
    const RunResult B = RunAmpcon(Reported, Dir.Path());
    ASSERT_EQ(A.ExitCode, 0);
    ASSERT_EQ(B.ExitCode, 0);
    EXPECT_EQ(ReadFile(Dir / "plain.wav"), ReadFile(Dir / "reported.wav"));
    // The same lines, then the report's two.
    EXPECT_EQ(B.Out.substr(0, A.Out.size() - 2), A.Out.substr(0, A.Out.size() - 2));
    EXPECT_NE(B.Out.find("\r\nInput loudness:  integrated "), std::string::npos);
    EXPECT_NE(B.Out.find("\r\nOutput loudness: integrated "), std::string::npos);
  }
}

TEST(AmpconLoudnessReport, JsonIsTheLastLineWithItsKeys) {
  TempDir Dir;
  MakeInput(Dir, "in.wav", Int16, 2, 44100, Signal(Kind::Tones, 2, 44100, 5, -6));
  MakeInput(Dir, "silent.wav", Float32, 1, 44100, Signal(Kind::Silence, 1, 44100, 1, 0));
  const auto LastLine = [](const std::string& Out) {
    const std::size_t End = Out.rfind("\r\n");
    const std::size_t Begin = Out.rfind("\r\n", End - 1);
    return Out.substr(Begin + 2, End - Begin - 2);
  };
  const std::string Keys =
      "\\{\"integrated_lufs\":-?[0-9]+\\.[0-9]{2},\"loudness_range_lu\":[0-9]+\\."
      "[0-9]{2},\"max_momentary_lufs\":-?[0-9]+\\.[0-9]{2},\"max_short_term_lufs\":-?[0-9]+\\."
      "[0-9]{2},\"true_peak_dbtp\":-?[0-9]+\\.[0-9]{2},\"sample_peak_dbfs\":-?"
      "[0-9]+\\.[0-9]{2}\\}";
  // After a job: the input, the output and the factors.
  const RunResult Job = RunAmpcon({"/i=in.wav", "/o=out.wav", "/u=-16", "/r=json"}, Dir.Path());
  ASSERT_EQ(Job.ExitCode, 0) << Job.Out;
  EXPECT_TRUE(std::regex_match(
      LastLine(Job.Out), std::regex("\\{\"input\":" + Keys + ",\"output\":" + Keys +
                                    ",\"boost_factor\":[0-9.e-]+,\"limit_factor\":[0-9.e-]+\\}")))
      << LastLine(Job.Out);
  // Without a job: the input alone, nothing written (the /o is ignored), exit 0.
  const RunResult Alone = RunAmpcon({"/i=in.wav", "/o=never.wav", "/R=JSON"}, Dir.Path());
  EXPECT_EQ(Alone.ExitCode, 0) << Alone.Out;
  EXPECT_TRUE(std::regex_match(LastLine(Alone.Out), std::regex("\\{\"input\":" + Keys + "\\}")))
      << LastLine(Alone.Out);
  EXPECT_FALSE(std::filesystem::exists(Dir / "never.wav"));
  // Digital silence (float zeros; integer codes decode half a step off zero) has no figures:
  // null, and the range 0.
  const RunResult Silent = RunAmpcon({"/i=silent.wav", "/r=json"}, Dir.Path());
  EXPECT_EQ(Silent.ExitCode, 0) << Silent.Out;
  EXPECT_EQ(LastLine(Silent.Out), "{\"input\":{\"integrated_lufs\":null,\"loudness_range_lu\":0.00,"
                                  "\"max_momentary_lufs\":null,\"max_short_term_lufs\":null,"
                                  "\"true_peak_dbtp\":null,\"sample_peak_dbfs\":null}}");
  // The text form, and an input that cannot be read.
  const RunResult Text = RunAmpcon({"/i=silent.wav", "/r"}, Dir.Path());
  EXPECT_NE(Text.Out.find("Input loudness:  integrated -inf LUFS | range 0.00 LU | max momentary "
                          "-inf LUFS | max short-term -inf LUFS | true peak -inf dBTP | sample "
                          "peak -inf dBFS\r\n"),
            std::string::npos)
      << Text.Out;
  const RunResult Missing = RunAmpcon({"/i=missing.wav", "/r"}, Dir.Path());
  EXPECT_EQ(Missing.ExitCode, 1);
  EXPECT_NE(Missing.Out.find("*ERROR* - Input file \""), std::string::npos);
}

} // namespace
