// ampcon's plain words end to end: help and version, the errors of the newer command lines, the
// gain and the curve in dB, the dry run, and the summary's width. The original command lines keep
// their texts.
#include "AmpconRunner.h"
#include "LoudnessFixtures.h"
#include "WaveBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ebur128.h>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

using namespace ampcontest;
using namespace loudnessfixtures;
using namespace wavebytes;

namespace {

bool Has(const std::string& Out, const std::string& Text) {
  return Out.find(Text) != std::string::npos;
}

// Mono float at 48 kHz, two seconds of a 1 kHz tone whose highest sample is exactly 0.5.
std::string HalfScaleTone(const TempDir& Dir, const std::string& Name) {
  std::vector<float> Values(96000);
  for (std::size_t I = 0; I < Values.size(); ++I)
    Values[I] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * I / 48000.0));
  return MakeInput(Dir, Name, Float32, 1, 48000, Values);
}

// The JSON line without the dry run's own member: what the real run prints.
std::string WithoutDryRun(std::string Json) {
  const std::string Member = ",\"dry_run\":true";
  const std::size_t At = Json.find(Member);
  if (At != std::string::npos)
    Json.erase(At, Member.size());
  return Json;
}

TEST(AmpconHelp, HelpShowsTheUsageTextAndVersionTheVersionWithExitZero) {
  TempDir Dir;
  for (const char* Arg : {"--help", "-h", "/?", "/H"}) {
    SCOPED_TRACE(Arg);
    const RunResult R = RunAmpcon({Arg}, Dir.Path());
    EXPECT_EQ(R.ExitCode, 0);
    EXPECT_TRUE(Has(R.Out, "\r\nSyntax: ampcon [[/|-]param[=value] [...]]\r\n")) << R.Out;
  }
  // Help wins over a job: nothing runs.
  const RunResult Job =
      RunAmpcon({"/i=in.wav", "/o=out.wav", "/b=2", "/l=1", "--help"}, Dir.Path());
  EXPECT_EQ(Job.ExitCode, 0);
  EXPECT_FALSE(Has(Job.Out, "*ERROR*")) << Job.Out;
  const RunResult Version = RunAmpcon({"--version"}, Dir.Path());
  EXPECT_EQ(Version.ExitCode, 0);
  EXPECT_EQ(Version.Out, "Ampliva ampcon 1.0.0 - loudness booster for RIFF WAVE audio\r\n");
}

struct TErrorCase {
  const char* Name;
  std::vector<std::string> Args; // after /i=in.wav /o=out.wav
  const char* Line;              // the error line
};

void PrintTo(const TErrorCase& C, std::ostream* Out) {
  *Out << C.Name;
}

class AmpconNamedErrors : public ::testing::TestWithParam<TErrorCase> {};

// Each value error of a newer command line names the option as given and its range; the original
// command lines keep the original message, and nothing is written.
TEST_P(AmpconNamedErrors, TheErrorNamesTheOptionAndItsRange) {
  const TErrorCase& C = GetParam();
  TempDir Dir;
  HalfScaleTone(Dir, "in.wav");
  std::vector<std::string> Args{"/i=in.wav", "/o=out.wav"};
  Args.insert(Args.end(), C.Args.begin(), C.Args.end());
  const RunResult R = RunAmpcon(Args, Dir.Path());
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_TRUE(Has(R.Out, std::string("*ERROR* - ") + C.Line + "\r\n")) << R.Out;
  EXPECT_FALSE(std::filesystem::exists(Dir / "out.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmpconNamedErrors,
    ::testing::Values(
        TErrorCase{"TargetTooLow",
                   {"/u=-50"},
                   "/u=-50: the target loudness must lie within -40 to -5 LUFS"},
        TErrorCase{"TargetNotANumber",
                   {"/u=loud"},
                   "/u=loud: not a number; the target loudness must lie within -40 to -5 LUFS"},
        TErrorCase{"CeilingTooHigh",
                   {"/u=-16", "/p=1"},
                   "/p=1: the true-peak ceiling must lie within -9 to 0 dBTP"},
        TErrorCase{"BoostWithReport",
                   {"/b=11", "/l=0.9", "/r"},
                   "/b=11: the boost factor must lie within 1 to 10"},
        TErrorCase{"AverageInDryRun",
                   {"/a=-20", "/m=-1", "/n"},
                   "/a=-20: the target average level must lie within -12 to -3 dB"},
        TErrorCase{"OriginalManualLine", {"/b=11", "/l=0.9"}, "Value too big: 11 > 10"},
        TErrorCase{"OriginalAutomaticLine", {"/a=-6", "/m=-4"}, "Value too small: -4 < -3"}),
    [](const ::testing::TestParamInfo<TErrorCase>& Info) { return Info.param.Name; });

// A newer command line that names its input and mode but no /o says so before the usage text, and
// still ends as a usage error; the original command lines show the usage text alone.
TEST(AmpconUsageWords, AMissingOutputIsSaidBeforeTheUsageText) {
  TempDir Dir;
  const struct {
    std::vector<std::string> Args;
    const char* Line; // nullptr: the usage text alone
  } Cases[] = {
      {{"/i=in.wav", "/u=-16"}, "Missing /o=: the output file must be named (/o=OutputAudio.wav)."},
      {{"/f=in", "/a=-6", "/m=-1"},
       "Missing /o=: a folder run writes into the output folder that /o= names."},
      {{"/i=in.wav", "/b=5", "/l=0.9"}, nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.front() + " " + C.Args.back());
    const RunResult R = RunAmpcon(C.Args, Dir.Path());
    EXPECT_EQ(R.ExitCode, 2);
    const std::size_t Usage = R.Out.find("Syntax: ");
    ASSERT_NE(Usage, std::string::npos) << R.Out;
    if (C.Line)
      EXPECT_LT(R.Out.find(std::string(C.Line) + "\r\n\r\n"), Usage) << R.Out;
    else
      EXPECT_FALSE(Has(R.Out, "Missing")) << R.Out;
  }
}

// A mode option that the running mode leaves unread is named in one note line on the newer
// command lines; the original ones (both pairs, manual wins) stay silent about it.
TEST(AmpconUsageWords, AnOverriddenModeIsNamedInOneNoteLine) {
  TempDir Dir;
  HalfScaleTone(Dir, "in.wav");
  const struct {
    std::vector<std::string> Args;
    const char* Note; // nullptr: no note
  } Cases[] = {
      {{"/u=-16", "/b=5"}, "Note: /b ignored: loudness mode (/u) runs.\r\n"},
      {{"/u=-16", "/p=-2", "/b=2", "/l=0.9"}, "Note: /u /p ignored: manual mode (/b /l) runs.\r\n"},
      {{"/a=-6", "/m=-1", "/u=-16", "/r"}, "Note: /u ignored: automatic mode (/a /m) runs.\r\n"},
      {{"/b=2", "/l=0.9", "/a=-6", "/m=-1"}, nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Note ? C.Note : "no note");
    std::vector<std::string> Args{"/i=in.wav", "/o=out.wav", "/y"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const RunResult R = RunAmpcon(Args, Dir.Path());
    EXPECT_EQ(R.ExitCode, 0) << R.Out;
    if (C.Note) {
      EXPECT_TRUE(Has(R.Out, C.Note)) << R.Out;
      EXPECT_EQ(R.Out.find("Note: "), R.Out.rfind("Note: ")) << R.Out;
    } else {
      EXPECT_FALSE(Has(R.Out, "Note: ")) << R.Out;
    }
  }
  // A manual folder run makes no album curve: /g is named.
  std::filesystem::create_directory(Dir / "in");
  HalfScaleTone(Dir, "in/a.wav");
  const RunResult Album = RunAmpcon({"/f=in", "/o=out", "/b=2", "/l=0.9", "/g"}, Dir.Path());
  EXPECT_EQ(Album.ExitCode, 0) << Album.Out;
  EXPECT_TRUE(Has(Album.Out, "Note: /g ignored: manual mode (/b /l) runs, which makes no album "
                             "curve.\r\n"))
      << Album.Out;
}

// The gain of the curve's straight part (B x L) and how far the curve lowers the input's highest
// sample, against figures worked by hand for a peak of 0.5: B = 2 bends it from 1 to tanh(1),
// 20 log10(1 / tanh 1) = 2.366 dB; B = 4 from 2 to tanh(2), 20 log10(2 / tanh 2) = 6.339 dB.
TEST(AmpconGainWords, GainAndCurveInDecibelsHaveKnownAnswers) {
  TempDir Dir;
  HalfScaleTone(Dir, "in.wav");
  const struct {
    const char *Boost, *Limit, *Line, *Json;
  } Cases[] = {
      {"/b=2", "/l=0.5", "Gain: 0.00 dB | curve: peaks lowered by 2.37 dB\r\n",
       ",\"gain_db\":0.00,\"curve_db\":2.37}"},
      {"/b=4", "/l=1", "Gain: +12.04 dB | curve: peaks lowered by 6.34 dB\r\n",
       ",\"gain_db\":12.04,\"curve_db\":6.34}"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Boost);
    const RunResult Text =
        RunAmpcon({"/i=in.wav", "/o=out.wav", C.Boost, C.Limit, "/r", "/y"}, Dir.Path());
    EXPECT_EQ(Text.ExitCode, 0) << Text.Out;
    EXPECT_TRUE(Has(Text.Out, C.Line)) << Text.Out;
    const RunResult Json =
        RunAmpcon({"/i=in.wav", "/o=out.wav", C.Boost, C.Limit, "/r=json", "/y"}, Dir.Path());
    const std::string Last = LastLine(Json.Out);
    EXPECT_EQ(Last.substr(Last.size() - std::string(C.Json).size()), C.Json) << Last;
  }
}

// A dry run reads, analyses and searches, creates nothing (no output, no temporary, no output
// folder), and tells the very figures that the real run then measures, in every mode.
TEST(AmpconDryRun, CreatesNothingAndItsFiguresEqualTheRealRuns) {
  TempDir Dir;
  MakeInput(Dir, "in.wav", Int16, 2, 44100, Signal(Kind::Tones, 2, 44100, 6, -6));
  const std::vector<std::vector<std::string>> Modes{
      {"/u=-16"}, {"/u=-12", "/p=-2", "/t=3"}, {"/a=-6", "/m=-1"}, {"/b=3", "/l=0.9", "/t=f"}};
  for (const auto& Mode : Modes) {
    SCOPED_TRACE(Mode.front());
    std::vector<std::string> Args{"/i=in.wav", "/o=out.wav", "/r=json"};
    Args.insert(Args.end(), Mode.begin(), Mode.end());
    std::vector<std::string> DryArgs = Args;
    DryArgs.push_back("/n");
    const RunResult Dry = RunAmpcon(DryArgs, Dir.Path());
    ASSERT_EQ(Dry.ExitCode, 0) << Dry.Out;
    EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{"in.wav"});
    EXPECT_TRUE(Has(Dry.Out, "Dry run: \"" + (Dir / "out.wav") + "\" would hold ")) << Dry.Out;
    EXPECT_TRUE(Has(LastLine(Dry.Out), ",\"dry_run\":true")) << Dry.Out;
    const RunResult Real = RunAmpcon(Args, Dir.Path());
    ASSERT_EQ(Real.ExitCode, 0) << Real.Out;
    EXPECT_EQ(WithoutDryRun(LastLine(Dry.Out)), LastLine(Real.Out));
    std::filesystem::remove(Dir / "out.wav");
  }

  // A folder run and an album alike: no output folder is made.
  std::filesystem::create_directory(Dir / "in");
  MakeInput(Dir, "in/a.wav", Int16, 2, 44100, Signal(Kind::Tones, 2, 44100, 5, -9));
  MakeInput(Dir, "in/b.wav", Float32, 1, 48000, Signal(Kind::Drums, 1, 48000, 5, -3));
  for (const bool Album : {false, true}) {
    SCOPED_TRACE(Album ? "album" : "folder");
    std::vector<std::string> Args{"/f=in", "/o=out", "/u=-18", "/r=json"};
    if (Album)
      Args.push_back("/g");
    std::vector<std::string> DryArgs = Args;
    DryArgs.push_back("/n");
    const RunResult Dry = RunAmpcon(DryArgs, Dir.Path());
    ASSERT_EQ(Dry.ExitCode, 0) << Dry.Out;
    EXPECT_FALSE(std::filesystem::exists(Dir / "out"));
    EXPECT_TRUE(Has(Dry.Out, "nothing was written.\r\n")) << Dry.Out;
    const RunResult Real = RunAmpcon(Args, Dir.Path());
    ASSERT_EQ(Real.ExitCode, 0) << Real.Out;
    EXPECT_EQ(WithoutDryRun(LastLine(Dry.Out)), LastLine(Real.Out));
    std::filesystem::remove_all(Dir / "out");
  }
}

// A figure of the JSON object that follows Key ("album\":{\"output\"" for instance).
double JsonFigure(const std::string& Json, const std::string& Key, const std::string& Name) {
  const std::size_t Object = Json.find(Key);
  const std::size_t At = Json.find("\"" + Name + "\":", Object);
  if (Object == std::string::npos || At == std::string::npos)
    return std::nan("");
  const std::string Text = Json.substr(At + Name.size() + 3, 12);
  return Text.rfind("null", 0) == 0 ? std::nan("") : std::stod(Text);
}

// The album's JSON carries every figure of its output as one programme, as libebur128 reads the
// written songs together: the integrated loudness and the range of their blocks gated together,
// the largest sample peak; its maxima are the largest of its songs'.
TEST(AmpconAlbumFigures, TheAlbumJsonCarriesEveryFigure) {
  TempDir Dir;
  std::filesystem::create_directory(Dir / "in");
  MakeInput(Dir, "in/a.wav", Int16, 2, 44100, Signal(Kind::Tones, 2, 44100, 20, -3));
  MakeInput(Dir, "in/b.wav", Int16, 2, 44100, Signal(Kind::Drums, 2, 44100, 20, -12));
  const RunResult R = RunAmpcon({"/f=in", "/o=out", "/u=-18", "/g", "/r=json"}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Out;
  const std::string Json = LastLine(R.Out);
  const std::string Album = "\"album\":{\"input\":{";
  ASSERT_NE(Json.find(Album), std::string::npos) << Json;
  const std::string Written = Json.substr(Json.find("\"output\"", Json.find(Album)));
  for (const char* Name : {"integrated_lufs", "loudness_range_lu", "max_momentary_lufs",
                           "max_short_term_lufs", "true_peak_dbtp", "sample_peak_dbfs"})
    EXPECT_TRUE(std::isfinite(JsonFigure(Written, "\"output\"", Name))) << Name << ": " << Json;

  std::vector<std::unique_ptr<ebur128_state, void (*)(ebur128_state*)>> States;
  std::vector<ebur128_state*> Raw;
  double SamplePeak = 0;
  for (const char* Name : {"out/a.wav", "out/b.wav"}) {
    States.push_back(
        Metered(Dir / Name, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK));
    Raw.push_back(States.back().get());
    for (unsigned C = 0; C < 2; ++C) {
      double P = 0;
      ebur128_sample_peak(States.back().get(), C, &P);
      SamplePeak = std::max(SamplePeak, P);
    }
  }
  double Lufs = 0, Range = 0;
  ebur128_loudness_global_multiple(Raw.data(), Raw.size(), &Lufs);
  ebur128_loudness_range_multiple(Raw.data(), Raw.size(), &Range);
  EXPECT_NEAR(JsonFigure(Written, "\"output\"", "integrated_lufs"), Lufs, 0.02);
  EXPECT_NEAR(JsonFigure(Written, "\"output\"", "loudness_range_lu"), Range, 0.1);
  EXPECT_NEAR(JsonFigure(Written, "\"output\"", "sample_peak_dbfs"), 20 * std::log10(SamplePeak),
              0.01);
  const auto SongOutput = [&Json](const char* Song, const char* Name) {
    return JsonFigure(Json.substr(Json.find(std::string("\"name\":\"") + Song + "\"")),
                      "\"output\"", Name);
  };
  for (const char* Name : {"max_momentary_lufs", "max_short_term_lufs"})
    EXPECT_EQ(JsonFigure(Written, "\"output\"", Name),
              std::max(SongOutput("a.wav", Name), SongOutput("b.wav", Name)))
        << Name;
}

// The summary of names up to 18 columns fits the 80-column terminal that the window opens, with
// every status: done, failed, truncated, kept.
TEST(AmpconSummaryWidth, TheSummaryFitsEightyColumns) {
  TempDir Dir;
  std::filesystem::create_directory(Dir / "in");
  std::filesystem::create_directory(Dir / "out");
  MakeInput(Dir, "in/eighteen-col-a.wav", Int16, 2, 44100, Signal(Kind::Tones, 2, 44100, 3, -6));
  MakeInput(Dir, "in/eighteen-col-b.wav", Int16, 2, 44100, Signal(Kind::Tones, 2, 44100, 3, -6));
  WriteFile(Dir / "in/eighteen-col-c.wav", Bytes{'R', 'I', 'F', 'F', 0, 0});
  Bytes Truncated = ReadFile(Dir / "in/eighteen-col-a.wav");
  Truncated.resize(Truncated.size() - 4000);
  WriteFile(Dir / "in/eighteen-col-d.wav", Truncated);
  WriteFile(Dir / "out/eighteen-col-b.wav", Bytes{'k', 'e', 'e', 'p'});
  const RunResult R = RunAmpcon({"/f=in", "/o=out", "/u=-14", "/p=-1"}, Dir.Path(), "n");
  EXPECT_EQ(R.ExitCode, 1) << R.Out;
  const std::size_t Head = R.Out.find("\r\nfile ");
  ASSERT_NE(Head, std::string::npos) << R.Out;
  for (const char* Status : {"done", "failed", "truncated", "kept"})
    EXPECT_TRUE(Has(R.Out.substr(Head), std::string(" ") + Status + "\r\n")) << Status;
  for (std::size_t At = Head + 2, End; (End = R.Out.find("\r\n", At)) != std::string::npos;
       At = End + 2)
    EXPECT_LE(End - At, 80u) << R.Out.substr(At, End - At);
}

} // namespace
