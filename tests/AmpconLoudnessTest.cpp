// ampcon's loudness mode and report end to end: the written output measured by libebur128, the
// failures, the modes' precedence and the report's lines.
#include "AmpconRunner.h"
#include "LoudnessFixtures.h"
#include "WaveBytes.h"
#include "WaveEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ebur128.h>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <numbers>
#include <random>
#include <regex>
#include <sys/stat.h>
#include <thread>

using namespace ampcontest;
using namespace loudnessfixtures;
using namespace wavebytes;

namespace {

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
       "*ERROR* - /u=-40.5: the target loudness must lie within -40 to -5 LUFS"},
      {"target_too_high",
       Kind::Tones,
       5,
       -6,
       {"/u=-4"},
       "*ERROR* - /u=-4: the target loudness must lie within -40 to -5 LUFS"},
      {"ceiling_too_high",
       Kind::Tones,
       5,
       -6,
       {"/u=-16", "/p=0.5"},
       "*ERROR* - /p=0.5: the true-peak ceiling must lie within -9 to 0 dBTP"},
      {"ceiling_not_a_number",
       Kind::Tones,
       5,
       -6,
       {"/u=-16", "/p=x"},
       "*ERROR* - /p=x: not a number; the true-peak ceiling must lie within -9 to 0 dBTP"},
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
  // The pairs win over /u, which is then not read at all (an invalid value does no harm), and
  // is named in the one note line that tells the lines apart.
  const auto Note = [](const std::string& Out) {
    const std::size_t At = Out.find("Note: ");
    return At == std::string::npos ? std::string() : Out.substr(At, Out.find("\r\n", At) - At);
  };
  const auto ManualOverU = Output({"/b=5", "/l=0.9", "/u=-16"});
  EXPECT_EQ(ManualOverU.first, Manual.first);
  EXPECT_EQ(Note(ManualOverU.second), "Note: /u ignored: manual mode (/b /l) runs.");
  const auto AutoOverU = Output({"/a=-6", "/m=-1", "/u=x", "/p=y"});
  EXPECT_EQ(AutoOverU.first, Auto.first);
  EXPECT_EQ(Note(AutoOverU.second), "Note: /u /p ignored: automatic mode (/a /m) runs.");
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
  const std::string Keys =
      "\\{\"integrated_lufs\":-?[0-9]+\\.[0-9]{2},\"loudness_range_lu\":[0-9]+\\."
      "[0-9]{2},\"max_momentary_lufs\":-?[0-9]+\\.[0-9]{2},\"max_short_term_lufs\":-?[0-9]+\\."
      "[0-9]{2},\"true_peak_dbtp\":-?[0-9]+\\.[0-9]{2},\"sample_peak_dbfs\":-?"
      "[0-9]+\\.[0-9]{2}\\}";
  // After a job: the input, the output and the factors.
  const RunResult Job = RunAmpcon({"/i=in.wav", "/o=out.wav", "/u=-16", "/r=json"}, Dir.Path());
  ASSERT_EQ(Job.ExitCode, 0) << Job.Out;
  EXPECT_TRUE(std::regex_match(LastLine(Job.Out),
                               std::regex("\\{\"input\":" + Keys + ",\"output\":" + Keys +
                                          ",\"boost_factor\":[0-9.e-]+,\"limit_factor\":[0-9.e-]+,"
                                          "\"gain_db\":-?[0-9]+\\.[0-9]{2},\"curve_db\":[0-9]+\\."
                                          "[0-9]{2}\\}")))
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
  // An input whose data chunk is empty is readable too: nothing to measure.
  WriteFile(Dir / "empty.wav", SimpleWave(PlainFmt(1, 16, 16, 2, 44100), Bytes{}));
  const RunResult Empty = RunAmpcon({"/i=empty.wav", "/r=json"}, Dir.Path());
  EXPECT_EQ(Empty.ExitCode, 0) << Empty.Out;
  EXPECT_NE(LastLine(Empty.Out).find("\"integrated_lufs\":null"), std::string::npos) << Empty.Out;
  const RunResult Missing = RunAmpcon({"/i=missing.wav", "/r"}, Dir.Path());
  EXPECT_EQ(Missing.ExitCode, 1);
  EXPECT_NE(Missing.Out.find("*ERROR* - Input file \""), std::string::npos);
}

// Quiet 8-bit speech, whose codes are few: every target either lands, measured as written, or
// fails with where it would have landed and leaves nothing. Never exit 0 off the target.
TEST(AmpconLoudnessNeverMisses, QuietEightBitSpeechLandsOrFails) {
  for (const char* Target : {"-24", "-26"}) {
    SCOPED_TRACE(Target);
    TempDir Dir;
    MakeInput(Dir, "in.wav", Int8, 1, 22050, Signal(Kind::Bursts, 1, 22050, 20, -20));
    const RunResult R =
        RunAmpcon({"/i=in.wav", "/o=out.wav", std::string("/u=") + Target, "/p=-2"}, Dir.Path());
    if (R.ExitCode == 0) {
      const Measured Out = Measure(Dir / "out.wav");
      EXPECT_NEAR(Out.Lufs, std::stod(Target), 0.1) << R.Out;
      EXPECT_LE(Out.TruePeakDb, -2.0) << R.Out;
      EXPECT_EQ(Out.Bits, 8);
    } else {
      EXPECT_EQ(R.ExitCode, 1);
      EXPECT_NE(R.Out.find("was not met: the output would measure "), std::string::npos) << R.Out;
      EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{"in.wav"});
    }
  }
}

// An 8-bit square wave has known answers: every output is a square wave of two codes, decoded to
// +-(p + 1/2) / 128, so its loudness is the input's moved by 20 log10((p + 1/2) / (k + 1/2)) and
// nothing lies between the steps. A target on a step lands on it; one midway between two steps,
// 0.2 dB from either, is met by no output and fails with where the nearest would have landed.
TEST(AmpconLoudnessNeverMisses, EightBitStepsLandOnAStepAndMissBetweenSteps) {
  TempDir Dir;
  const int K = 12; // the input's codes +12 and -13: +-12.5 / 128, about -20 dBFS
  std::vector<int64_t> Codes;
  for (int I = 0; I < 22050 * 10; ++I)
    Codes.push_back((I / 25) % 2 == 0 ? K : -K - 1); // 441 Hz
  WriteFile(Dir / "in.wav", SimpleWave(PlainFmt(1, 8, 8, 1, 22050), IntSamples(Codes, 1)));
  const double In = Measure(Dir / "in.wav").Lufs;
  const double P = 18; // the step aimed at: +-18.5 / 128
  const auto Moved = [&](double Level) { return In + 20 * std::log10(Level / (K + 0.5)); };
  const struct {
    const char* Name;
    double Target;
    bool Lands;
  } Cases[] = {
      {"on the step", Moved(P + 0.5), true},
      {"between steps", Moved(std::sqrt((P + 0.5) * (P + 1.5))), false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    char Target[32];
    std::snprintf(Target, sizeof Target, "/u=%.2f", C.Target);
    const std::string Out = C.Lands ? "landed.wav" : "missed.wav";
    const RunResult R = RunAmpcon({"/i=in.wav", "/o=" + Out, Target, "/p=-2"}, Dir.Path());
    if (C.Lands) {
      ASSERT_EQ(R.ExitCode, 0) << R.Out;
      EXPECT_NEAR(Measure(Dir / Out).Lufs, C.Target, 0.05) << R.Out;
    } else {
      EXPECT_EQ(R.ExitCode, 1) << R.Out;
      EXPECT_NE(R.Out.find("was not met: the output would measure "), std::string::npos) << R.Out;
      EXPECT_FALSE(std::filesystem::exists(Dir / Out));
    }
  }
}

// Loudness mode's reach does not depend on the input's level: a float recording and the same 26 dB
// quieter give the same output, within 0.05 LU and 0.05 dB, for a target that needs the curve.
TEST(AmpconLoudnessNeverMisses, AQuietRecordingReachesWhatItsLoudSelfReaches) {
  TempDir Dir;
  MakeInput(Dir, "loud.wav", Float32, 2, 44100, Signal(Kind::Bursts, 2, 44100, 20, -1));
  MakeInput(Dir, "quiet.wav", Float32, 2, 44100, Signal(Kind::Bursts, 2, 44100, 20, -27));
  for (const char* Name : {"loud", "quiet"}) {
    const RunResult R = RunAmpcon({std::string("/i=") + Name + ".wav",
                                   std::string("/o=") + Name + "-out.wav", "/u=-12", "/p=-1"},
                                  Dir.Path());
    ASSERT_EQ(R.ExitCode, 0) << R.Out;
  }
  const Measured Loud = Measure(Dir / "loud-out.wav");
  const Measured Quiet = Measure(Dir / "quiet-out.wav");
  EXPECT_NEAR(Loud.Lufs, -12, 0.1);
  EXPECT_LE(Loud.TruePeakDb, -1.0);
  EXPECT_NEAR(Quiet.Lufs, Loud.Lufs, 0.05);
  EXPECT_NEAR(Quiet.TruePeakDb, Loud.TruePeakDb, 0.05);
}

// A FIFO cannot be written twice: the search before the write puts a stream on target too.
TEST(AmpconLoudnessNeverMisses, AFifoReaderGetsAnOutputOnTarget) {
  TempDir Dir;
  MakeInput(Dir, "in.wav", Int16, 2, 44100, Signal(Kind::Tones, 2, 44100, 20, -3));
  ASSERT_EQ(::mkfifo((Dir / "pipe.wav").c_str(), 0600), 0);
  Bytes Streamed;
  std::thread Reader([&] { Streamed = ReadFile(Dir / "pipe.wav"); });
  const RunResult R = RunAmpcon({"/i=in.wav", "/o=pipe.wav", "/u=-15", "/p=-1", "/y"}, Dir.Path());
  // A run that failed before its open leaves the reader waiting for a writer: one that writes
  // nothing lets it go.
  const int Release = ::open((Dir / "pipe.wav").c_str(), O_WRONLY | O_NONBLOCK);
  if (Release >= 0)
    ::close(Release);
  Reader.join();
  ASSERT_EQ(R.ExitCode, 0) << R.Out;
  WriteFile(Dir / "streamed.wav", Streamed);
  const Measured Out = Measure(Dir / "streamed.wav");
  EXPECT_NEAR(Out.Lufs, -15, 0.1) << R.Out;
  EXPECT_LE(Out.TruePeakDb, -1.0) << R.Out;
}

// Drums on a DC offset: the curve's bend turns the offset into more of the peak than of the
// loudness, so the loudness under the ceiling peaks at a middle boost. The named maximum is
// reached when asked for.
TEST(AmpconLoudnessNeverMisses, TheNamedMaximumIsReachedWhereLoudnessFallsAgain) {
  TempDir Dir;
  MakeInput(Dir, "in.wav", Int16, 1, 44100, Signal(Kind::Drums, 1, 44100, 12, -1));
  const RunResult Far = RunAmpcon({"/i=in.wav", "/o=out.wav", "/u=-5", "/p=-1"}, Dir.Path());
  ASSERT_EQ(Far.ExitCode, 1) << Far.Out;
  EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{"in.wav"});
  std::smatch Most;
  ASSERT_TRUE(std::regex_search(Far.Out, Most, std::regex("at most (-?[0-9]+\\.[0-9]{2}) LUFS")))
      << Far.Out;
  const RunResult Named =
      RunAmpcon({"/i=in.wav", "/o=out.wav", "/u=" + Most[1].str(), "/p=-1"}, Dir.Path());
  ASSERT_EQ(Named.ExitCode, 0) << Named.Out;
  const Measured Out = Measure(Dir / "out.wav");
  EXPECT_NEAR(Out.Lufs, std::stod(Most[1].str()), 0.1) << Named.Out;
  EXPECT_LE(Out.TruePeakDb, -1.0) << Named.Out;
}

// A failed run's last line is still one JSON object: its error, and the input's figures where the
// input was measured.
TEST(AmpconLoudnessReport, AFailedRunsJsonNamesItsError) {
  TempDir Dir;
  MakeInput(Dir, "in.wav", Int16, 2, 44100, Signal(Kind::Tones, 2, 44100, 5, -30));
  const RunResult Far =
      RunAmpcon({"/i=in.wav", "/o=out.wav", "/u=-5", "/p=-9", "/r=json"}, Dir.Path());
  EXPECT_EQ(Far.ExitCode, 1);
  EXPECT_TRUE(std::regex_match(
      LastLine(Far.Out),
      std::regex("\\{\"input\":\\{\"integrated_lufs\":-[0-9.]+,.*\\},"
                 "\"error\":\"Target loudness -5\\.00 LUFS is out of reach: at most .*\"\\}")))
      << LastLine(Far.Out);
  const RunResult Missing = RunAmpcon({"/i=\"odd\".wav", "/r=json"}, Dir.Path());
  EXPECT_EQ(Missing.ExitCode, 1);
  EXPECT_EQ(LastLine(Missing.Out), "{\"error\":\"Input file \\\"" + Dir.Path() +
                                       "/\\\"odd\\\".wav\\\" does not exist.\"}");
}

// The extensible chunk that sox and ffmpeg write for 24-bit, float and surround files: loudness
// mode and the report read it and the output keeps it (mask, significant bits, the sub-format of
// the output's type); a manual run keeps refusing it.
TEST(AmpconLoudnessExtensible, ReadAndKeptWhereLoudnessIsMeasured) {
  TempDir Dir;
  Fmt F;
  F.Tag = 0xFFFE;
  F.Channels = 2;
  F.Rate = 48000;
  F.Bits = 24;
  F.ValidBits = 24;
  F.ChannelMask = 3;
  WriteFile(Dir / "in.wav",
            SimpleWave(F, Stored(Int24, Signal(Kind::Tones, 2, 48000, 10, -3)), 40));
  for (const char* Type : {"", "/t=f"}) {
    SCOPED_TRACE(Type);
    std::vector<std::string> Args{"/i=in.wav", "/o=out.wav", "/u=-16", "/y"};
    if (*Type)
      Args.push_back(Type);
    const RunResult R = RunAmpcon(Args, Dir.Path());
    ASSERT_EQ(R.ExitCode, 0) << R.Out;
    const Bytes Out = ReadFile(Dir / "out.wav");
    ASSERT_GE(Out.size(), 68u);
    const auto At16 = [&](std::size_t I) { return Out[I] | Out[I + 1] << 8; };
    EXPECT_EQ(At16(16), 40);     // FmtSize
    EXPECT_EQ(At16(20), 0xFFFE); // the tag
    const bool Float = *Type != 0;
    EXPECT_EQ(At16(34), Float ? 32 : 24); // container
    EXPECT_EQ(At16(38), Float ? 32 : 24); // significant bits
    EXPECT_EQ(At16(40), 3);               // the mask
    EXPECT_EQ(At16(44), Float ? 3 : 1);   // the sub-format
    const Measured M = Measure(Dir / "out.wav");
    EXPECT_NEAR(M.Lufs, -16, 0.1);
    EXPECT_LE(M.TruePeakDb, -1.0);
  }
  const RunResult Report = RunAmpcon({"/i=in.wav", "/r"}, Dir.Path());
  EXPECT_EQ(Report.ExitCode, 0) << Report.Out;
  const RunResult Manual = RunAmpcon({"/i=in.wav", "/o=manual.wav", "/b=2", "/l=0.9"}, Dir.Path());
  EXPECT_EQ(Manual.ExitCode, 1);
  EXPECT_NE(Manual.Out.find("*ERROR* - Unsupported codec."), std::string::npos) << Manual.Out;
  EXPECT_FALSE(std::filesystem::exists(Dir / "manual.wav"));
}

// A float input may hold infinities and NaNs, which have no level: loudness mode, the report, a
// folder run and an album of such files fail with their lines or finish, and never convert such a
// sample to an integer (the sanitizer build's report of one, on the error output, is caught here).
TEST(AmpconLoudnessNonFinite, InfinitiesAndNansFailOrFinishCleanly) {
  TempDir Dir;
  std::filesystem::create_directory(Dir / "in");
  const float Inf = std::numeric_limits<float>::infinity();
  for (const auto& [Name, Odd] :
       {std::pair<std::string, std::vector<float>>{"in/inf.wav", {Inf, -Inf}},
        {"in/nan.wav", {std::nanf("")}},
        {"in/both.wav", {Inf, std::nanf(""), -Inf}}}) {
    std::vector<float> Values = Signal(Kind::Tones, 2, 44100, 2, -6);
    // On the samples the analysis counts by level (every eighth) and between them.
    for (std::size_t I = 0, K = 0; I < Values.size(); I += 801, ++K)
      Values[I - I % 8] = Values[I] = Odd[K % Odd.size()];
    MakeInput(Dir, Name, Float32, 2, 44100, Values);
  }
  const auto ErrorsToo = [] { ::dup2(1, 2); };
  const std::vector<std::vector<std::string>> Runs{
      {"/i=in/inf.wav", "/o=inf.wav", "/u=-16"},
      {"/i=in/nan.wav", "/o=nan.wav", "/u=-16"},
      {"/i=in/both.wav", "/o=both.wav", "/u=-16", "/r"},
      {"/i=in/inf.wav", "/r"},
      {"/i=in/nan.wav", "/r=json"},
      {"/i=in/inf.wav", "/o=a.wav", "/a=-6", "/m=-1", "/r"},
      {"/f=in", "/o=set", "/u=-16", "/r"},
      {"/f=in", "/o=album", "/u=-16", "/g", "/r"}};
  for (const std::vector<std::string>& Args : Runs) {
    const RunResult R = RunAmpcon(Args, Dir.Path(), "", "C", -1, -1, ErrorsToo);
    EXPECT_TRUE(R.ExitCode == 0 || R.ExitCode == 1) << Args[0] << " " << Args[1] << "\n" << R.Out;
    EXPECT_EQ(R.Out.find("runtime error"), std::string::npos) << R.Out;
    EXPECT_EQ(R.Out.find("Sanitizer"), std::string::npos) << R.Out;
  }
}

} // namespace
