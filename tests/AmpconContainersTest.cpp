// The containers besides RIFF WAVE end to end: loudness mode, the report and folder runs read
// them (the same codes giving the same output as a WAV), bad files fail whole, and single-file
// manual and automatic runs still read RIFF WAVE alone.
#include "AmpconRunner.h"
#include "ContainerFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace ampcontest;
using namespace containerfixtures;

namespace {

inline const Container Flac16{"FLAC 16-bit", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16},
    Flac24{"FLAC 24-bit", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24},
    Flac8{"FLAC 8-bit", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 8},
    Aiff16{"AIFF 16-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16},
    Aiff24{"AIFF 24-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24},
    AifcFloat{"AIFC float", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0},
    W64_24{"W64 24-bit", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 24},
    W64_16{"W64 16-bit", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 16},
    Rf64_16{"RF64 16-bit", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 16},
    Rf64Float{"RF64 float", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 0},
    Caf24{"CAF 24-bit", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 24},
    Caf16{"CAF 16-bit", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 16},
    CafFloat{"CAF float", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 0},
    Vorbis{"Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0},
    Opus{"Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 0},
    Mp3{"MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0};

struct ContainerCase {
  Container In;
  unsigned Channels, Rate;
  const char* Name; // the input's name: the content decides, not the name
};
void PrintTo(const ContainerCase& C, std::ostream* Out) {
  *Out << C.In.Name << ", " << C.Channels << " ch";
}

class AmpconContainers : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(AmpconContainers, LoudnessModeReachesTheTargetUnderTheCeiling) {
  const ContainerCase& C = GetParam();
  TempDir Dir;
  WriteContainer(Dir / C.Name, C.In, C.Channels, C.Rate,
                 Signal(Kind::Tones, C.Channels, C.Rate, 20, -12));
  const RunResult R =
      RunAmpcon({std::string("/i=") + C.Name, "/o=out.wav", "/u=-16", "/p=-1"}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Out;
  const Measured Out = Measure(Dir / "out.wav");
  EXPECT_NEAR(Out.Lufs, -16, 0.1) << R.Out;
  EXPECT_LE(Out.TruePeakDb, -1) << R.Out;
  EXPECT_EQ(Out.Channels, C.Channels);
  EXPECT_EQ(Out.Rate, C.Rate);
  // Integer codes stay integer codes of the same width; float and lossy sources give float.
  EXPECT_EQ(Out.Tag, C.In.Bits ? 1 : 3);
  EXPECT_EQ(Out.Bits, C.In.Bits ? C.In.Bits : 32);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, AmpconContainers,
    ::testing::Values(
        ContainerCase{Flac16, 2, 44100, "in.flac"}, ContainerCase{Flac24, 1, 48000, "in.flac"},
        ContainerCase{Flac8, 2, 44100, "in.flac"}, ContainerCase{Aiff16, 2, 44100, "in.aiff"},
        ContainerCase{AifcFloat, 2, 48000, "in.aifc"}, ContainerCase{W64_24, 2, 96000, "in.w64"},
        ContainerCase{Rf64_16, 2, 44100, "in.rf64"}, ContainerCase{Rf64Float, 1, 44100, "in.wav"},
        ContainerCase{Caf24, 2, 48000, "in.caf"}, ContainerCase{CafFloat, 6, 48000, "in.caf"},
        ContainerCase{Vorbis, 2, 44100, "in.ogg"}, ContainerCase{Opus, 2, 48000, "in.opus"},
        ContainerCase{Mp3, 2, 44100, "in.mp3"},
        // A name that lies: the content decides.
        ContainerCase{Flac16, 2, 44100, "in.wav"}),
    [](const ::testing::TestParamInfo<ContainerCase>& Info) {
      std::string Name = std::string(Info.param.In.Name) + "_" +
                         std::to_string(Info.param.Channels) + "ch_as_" + Info.param.Name;
      for (char& Ch : Name)
        if (!std::isalnum(static_cast<unsigned char>(Ch)))
          Ch = '_';
      return Name;
    });

// The same integer codes in another lossless container give the very output of the WAV.
TEST(AmpconContainers, TheSameCodesGiveTheSameOutputAsAWav) {
  TempDir Dir;
  for (const Format* F : {&Int16, &Int24}) {
    const std::vector<float> Values = Signal(Kind::Drums, 2, 44100, 8, -3);
    MakeInput(Dir, "in.wav", *F, 2, 44100, Values);
    ASSERT_EQ(RunAmpcon({"/i=in.wav", "/o=wav.wav", "/u=-14", "/p=-1", "/y"}, Dir.Path()).ExitCode,
              0);
    const Bytes FromWav = ReadFile(Dir / "wav.wav");
    for (const Container& C : F->Bits == 16
                                  ? std::vector<Container>{Flac16, Aiff16, W64_16, Caf16}
                                  : std::vector<Container>{Flac24, Aiff24, W64_24, Caf24}) {
      WriteContainer(Dir / "in.other", C, 2, 44100, Values);
      const RunResult R =
          RunAmpcon({"/i=in.other", "/o=other.wav", "/u=-14", "/p=-1", "/y"}, Dir.Path());
      ASSERT_EQ(R.ExitCode, 0) << C.Name << R.Out;
      EXPECT_TRUE(ReadFile(Dir / "other.wav") == FromWav) << C.Name;
    }
  }
}

// The report reads the container too, with the figures of the same samples in a WAV.
TEST(AmpconContainers, TheReportOfAFlacIsTheReportOfItsWav) {
  TempDir Dir;
  const std::vector<float> Values = Signal(Kind::Bursts, 2, 48000, 10, -6);
  MakeInput(Dir, "in.wav", Int24, 2, 48000, Values);
  WriteContainer(Dir / "in.flac", Flac24, 2, 48000, Values);
  const RunResult Wav = RunAmpcon({"/i=in.wav", "/r=json"}, Dir.Path());
  const RunResult Flac = RunAmpcon({"/i=in.flac", "/r=json"}, Dir.Path());
  ASSERT_EQ(Flac.ExitCode, 0) << Flac.Out;
  EXPECT_EQ(LastLine(Flac.Out), LastLine(Wav.Out));
}

// Single-file manual and automatic runs read RIFF WAVE alone, with today's refusal.
TEST(AmpconContainers, ManualAndAutomaticRunsStillRefuseAFlac) {
  TempDir Dir;
  WriteContainer(Dir / "in.flac", Flac16, 2, 44100, Signal(Kind::Tones, 2, 44100, 2, -6));
  for (const std::vector<std::string>& Mode :
       {std::vector<std::string>{"/b=2", "/l=0.9"}, std::vector<std::string>{"/a=-6", "/m=-1"}}) {
    std::vector<std::string> Args{"/i=in.flac", "/o=out.wav"};
    Args.insert(Args.end(), Mode.begin(), Mode.end());
    const RunResult R = RunAmpcon(Args, Dir.Path());
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_NE(R.Out.find("*ERROR* - Not a RIFF WAVE file"), std::string::npos) << R.Out;
    EXPECT_FALSE(std::filesystem::exists(Dir / "out.wav"));
  }
}

// A file that breaks before its end fails the run, and nothing is written.
TEST(AmpconContainers, ABrokenContainerFailsAndWritesNothing) {
  TempDir Dir;
  const std::vector<float> Values = Signal(Kind::Noise, 2, 44100, 10, -6);
  WriteContainer(Dir / "whole.flac", Flac16, 2, 44100, Values);
  WriteContainer(Dir / "whole.mp3", Mp3, 2, 44100, Values);
  const Bytes Flac = ReadFile(Dir / "whole.flac");
  const Bytes Mp3Bytes = ReadFile(Dir / "whole.mp3");
  // A FLAC cut in its middle; an MP3 whose second half is garbage; a FLAC whose header is.
  WriteFile(Dir / "cut.flac", Bytes(Flac.begin(), Flac.begin() + Flac.size() / 2));
  Bytes Garbage(Mp3Bytes.begin(), Mp3Bytes.begin() + Mp3Bytes.size() / 2);
  for (std::size_t I = 0; Garbage.size() < Mp3Bytes.size(); ++I)
    Garbage.push_back(static_cast<uint8_t>(I * 7919 >> 3));
  WriteFile(Dir / "garbage.mp3", Garbage);
  Bytes Header = Flac;
  std::fill(Header.begin() + 4, Header.begin() + 64, 0xA5);
  WriteFile(Dir / "header.flac", Header);
  for (const char* Name : {"cut.flac", "garbage.mp3", "header.flac"}) {
    const RunResult R =
        RunAmpcon({std::string("/i=") + Name, "/o=out.wav", "/u=-16", "/p=-1"}, Dir.Path());
    EXPECT_EQ(R.ExitCode, 1) << Name << R.Out;
    EXPECT_NE(R.Out.find("cannot be decoded"), std::string::npos) << Name << R.Out;
    EXPECT_FALSE(std::filesystem::exists(Dir / "out.wav")) << Name;
  }
}

// The output's container from its name, on target as written, its samples in the type the
// container holds: a float source goes to 24-bit FLAC.
TEST(AmpconContainers, TheOutputTakesTheContainerItsNameAsks) {
  struct Case {
    const char* Name;
    const Format* In;
    int Major, Subtype;
  };
  const Case Cases[] = {
      {"out.flac", &Int16, SF_FORMAT_FLAC, SF_FORMAT_PCM_16},
      {"out.FLAC", &Float32, SF_FORMAT_FLAC, SF_FORMAT_PCM_24},
      {"out.aiff", &Int24, SF_FORMAT_AIFF, SF_FORMAT_PCM_24},
      {"out.aif", &Float32, SF_FORMAT_AIFF, SF_FORMAT_FLOAT},
      {"out.caf", &Int16, SF_FORMAT_CAF, SF_FORMAT_PCM_16},
      {"out.w64", &Int8, SF_FORMAT_W64, SF_FORMAT_PCM_U8},
      {"out.rf64", &Int24, SF_FORMAT_RF64, SF_FORMAT_PCM_24},
  };
  TempDir Dir;
  for (const Case& C : Cases) {
    MakeInput(Dir, "in.wav", *C.In, 2, 44100, Signal(Kind::Drums, 2, 44100, 12, -8));
    const RunResult R =
        RunAmpcon({"/i=in.wav", std::string("/o=") + C.Name, "/u=-20", "/p=-1.5"}, Dir.Path());
    ASSERT_EQ(R.ExitCode, 0) << C.Name << R.Out;
    const Reading Out = MeasureContainer(Dir / C.Name);
    EXPECT_EQ(Out.Format & SF_FORMAT_TYPEMASK, C.Major) << C.Name;
    EXPECT_EQ(Out.Format & SF_FORMAT_SUBMASK, C.Subtype) << C.Name;
    EXPECT_NEAR(Out.Lufs, -20, 0.1) << C.Name << R.Out;
    EXPECT_LE(Out.TruePeakDb, -1.5) << C.Name << R.Out;
  }
}

// FLAC holds no float and no 32-bit samples: asked for, the run fails before it writes; and a
// single-file manual run writes RIFF WAVE whatever the name.
TEST(AmpconContainers, AFlacOfFloatOrThirtyTwoBitsIsRefusedBeforeAnythingIsWritten) {
  TempDir Dir;
  MakeInput(Dir, "in.wav", Int16, 2, 44100, Signal(Kind::Tones, 2, 44100, 5, -8));
  for (const char* Type : {"/t=f", "/t=4"}) {
    const RunResult R = RunAmpcon({"/i=in.wav", "/o=out.flac", "/u=-16", Type}, Dir.Path());
    EXPECT_EQ(R.ExitCode, 1) << R.Out;
    EXPECT_NE(R.Out.find("A .flac output holds integer samples of 8, 16 or 24 bits"),
              std::string::npos)
        << R.Out;
    EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{"in.wav"});
  }
  ASSERT_EQ(RunAmpcon({"/i=in.wav", "/o=out.flac", "/b=2", "/l=0.9"}, Dir.Path()).ExitCode, 0);
  const Bytes Head = ReadFile(Dir / "out.flac");
  EXPECT_EQ(std::string(Head.begin(), Head.begin() + 4), "RIFF");
}

// /d: a mono file measured as it plays on both loudspeakers, for the target and the report, as
// libebur128 measures a dual mono channel; without /d mono stays one channel of weight 1.
TEST(AmpconContainers, DualMonoIsMeasuredAsLibebur128sDualMono) {
  TempDir Dir;
  WriteContainer(Dir / "voice.flac", Flac24, 1, 48000, Signal(Kind::Bursts, 1, 48000, 20, -10));
  const RunResult R =
      RunAmpcon({"/i=voice.flac", "/o=out.wav", "/u=-18", "/p=-1", "/d", "/r=json"}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Out;
  EXPECT_NEAR(MeasureContainer(Dir / "out.wav", EBUR128_DUAL_MONO).Lufs, -18, 0.1) << R.Out;
  const std::string Json = LastLine(R.Out);
  EXPECT_NE(Json.find("\"dual_mono\":true"), std::string::npos) << Json;
  const double In = MeasureContainer(Dir / "voice.flac", EBUR128_DUAL_MONO).Lufs;
  const std::size_t At = Json.find("\"integrated_lufs\":") + 18;
  EXPECT_NEAR(std::stod(Json.substr(At)), In, 0.05) << Json;

  const RunResult Plain =
      RunAmpcon({"/i=voice.flac", "/o=plain.wav", "/u=-18", "/p=-1", "/r=json"}, Dir.Path());
  ASSERT_EQ(Plain.ExitCode, 0) << Plain.Out;
  EXPECT_NEAR(MeasureContainer(Dir / "plain.wav").Lufs, -18, 0.1);
  EXPECT_EQ(LastLine(Plain.Out).find("dual_mono"), std::string::npos);

  // A folder run says it of each mono file it measured so, and of no other.
  std::filesystem::create_directory(Dir / "in");
  std::filesystem::copy_file(Dir / "voice.flac", Dir / "in/voice.flac");
  MakeInput(Dir, "in/pair.wav", Int16, 2, 48000, Signal(Kind::Tones, 2, 48000, 5, -12));
  const RunResult Set =
      RunAmpcon({"/f=in", "/o=out", "/u=-18", "/p=-1", "/d", "/r=json"}, Dir.Path());
  ASSERT_EQ(Set.ExitCode, 0) << Set.Out;
  const std::string Rows = LastLine(Set.Out);
  const std::size_t Pair = Rows.find("\"name\":\"pair.wav\""),
                    Voice = Rows.find("\"name\":\"voice.flac\"");
  ASSERT_LT(Pair, Voice) << Rows;
  EXPECT_EQ(Rows.find("\"dual_mono\":true"), Rows.find("\"dual_mono\":true", Voice)) << Rows;
  EXPECT_NE(Rows.find("\"dual_mono\":true", Voice), std::string::npos) << Rows;
  EXPECT_NEAR(MeasureContainer(Dir / "out/voice.flac", EBUR128_DUAL_MONO).Lufs, -18, 0.1);
}

// The figure after Key in a JSON object's text.
double JsonNumber(const std::string& Json, const std::string& Key) {
  return std::stod(Json.substr(Json.find("\"" + Key + "\":") + Key.size() + 3));
}

// A WAV output of loudness mode carries a bext chunk of version 2 with the figures the report
// prints for the output.
TEST(AmpconContainers, TheBextLoudnessIsTheReportsOutputFigures) {
  TempDir Dir;
  WriteContainer(Dir / "in.flac", Flac16, 2, 44100, Signal(Kind::Tones, 2, 44100, 15, -9));
  const RunResult R =
      RunAmpcon({"/i=in.flac", "/o=out.wav", "/u=-23", "/p=-2", "/r=json"}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Out;
  const std::string Json = LastLine(R.Out);
  const std::string Output = Json.substr(Json.find("\"output\":"));
  const Bytes Out = ReadFile(Dir / "out.wav");
  const std::string Text(Out.begin(), Out.end());
  const std::size_t At = Text.find("bext");
  ASSERT_NE(At, std::string::npos);
  const uint8_t* Body = Out.data() + At + 8;
  const auto Field = [Body](std::size_t Offset) {
    return static_cast<int16_t>(Body[Offset] | Body[Offset + 1] << 8);
  };
  EXPECT_EQ(Field(346), 2); // version
  const std::pair<std::size_t, const char*> Fields[] = {{412, "integrated_lufs"},
                                                        {414, "loudness_range_lu"},
                                                        {416, "true_peak_dbtp"},
                                                        {418, "max_momentary_lufs"},
                                                        {420, "max_short_term_lufs"}};
  for (const auto& [Offset, Key] : Fields)
    EXPECT_EQ(Field(Offset), std::llround(100 * JsonNumber(Output, Key))) << Key << Json;
  // The RIFF size covers the chunk, and the samples are read as before.
  EXPECT_EQ(Out[4] | Out[5] << 8 | Out[6] << 16 | static_cast<uint32_t>(Out[7]) << 24,
            Out.size() - 8);
  EXPECT_NEAR(Measure(Dir / "out.wav").Lufs, -23, 0.1);
}

// The report shows what an input's bext claims where the file measures otherwise; our own output,
// whose bext holds its measured figures, claims nothing the report disputes.
TEST(AmpconContainers, TheReportShowsABextThatLies) {
  TempDir Dir;
  Bytes Bext(602, 0);
  Bext[346] = 2;
  Bext[412] = static_cast<uint8_t>(-1000 & 0xFF); // -10.00 LUFS
  Bext[413] = static_cast<uint8_t>((-1000 >> 8) & 0xFF);
  WriteFile(Dir / "liar.wav",
            Riff({FmtChunk(PlainFmt(1, 16, 16, 2, 44100)),
                  {"bext", Bext},
                  {"data", Stored(Int16, Signal(Kind::Tones, 2, 44100, 8, -20))}}));
  const RunResult Liar = RunAmpcon({"/i=liar.wav", "/r=json"}, Dir.Path());
  ASSERT_EQ(Liar.ExitCode, 0) << Liar.Out;
  EXPECT_NE(LastLine(Liar.Out).find("\"input_bext\":{\"integrated_lufs\":-10.00"),
            std::string::npos)
      << Liar.Out;
  ASSERT_EQ(RunAmpcon({"/i=liar.wav", "/o=honest.wav", "/u=-23"}, Dir.Path()).ExitCode, 0);
  const RunResult Honest = RunAmpcon({"/i=honest.wav", "/r=json"}, Dir.Path());
  EXPECT_EQ(LastLine(Honest.Out).find("input_bext"), std::string::npos) << Honest.Out;
}

// A WAV's bext, iXML and LIST chunks survive into a WAV output, its bext gaining the output's
// loudness; a FLAC's tags survive into a FLAC output.
TEST(AmpconContainers, TheInputsChunksAndTagsSurvive) {
  TempDir Dir;
  Bytes Bext(602, 0);
  const std::string Description = "Interview, take 3";
  std::copy(Description.begin(), Description.end(), Bext.begin());
  Bext[338] = 0x40; // time reference 0x40 samples
  const std::string History = "A=PCM,F=48000,W=24,M=mono,T=recorder\r\n";
  Bext.insert(Bext.end(), History.begin(), History.end());
  const std::string Xml = "<BWFXML><SCENE>12a</SCENE></BWFXML>";
  const Bytes IXml(Xml.begin(), Xml.end());
  Bytes Info{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 6, 0, 0, 0, 'T', 'a', 'k', 'e', '3', 0};
  const Fmt F = PlainFmt(1, 24, 24, 1, 48000);
  WriteFile(Dir / "in.wav", Riff({FmtChunk(F),
                                  {"bext", Bext},
                                  {"iXML", IXml},
                                  {"data", Stored(Int24, Signal(Kind::Bursts, 1, 48000, 8, -10))},
                                  {"LIST", Info}}));
  const RunResult R = RunAmpcon({"/i=in.wav", "/o=out.wav", "/u=-20", "/r=json"}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Out;
  const Bytes Out = ReadFile(Dir / "out.wav");
  const std::string Text(Out.begin(), Out.end());
  EXPECT_NE(Text.find(Xml), std::string::npos);
  EXPECT_NE(Text.find(std::string(Info.begin(), Info.end())), std::string::npos);
  const std::size_t At = Text.find("bext");
  ASSERT_NE(At, std::string::npos);
  EXPECT_EQ(Text.substr(At + 8, Description.size()), Description);
  EXPECT_EQ(Out[At + 8 + 338], 0x40);
  EXPECT_EQ(Out[At + 8 + 346], 2);
  EXPECT_EQ(Text.substr(At + 8 + 602, History.size()), History);
  EXPECT_NE(Text.find("T=Ampliva ampcon", At), std::string::npos);

  // FLAC to FLAC: the tags come along.
  SF_INFO Tagged{};
  Tagged.channels = 2;
  Tagged.samplerate = 44100;
  Tagged.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* Song = sf_open((Dir / "tagged.flac").c_str(), SFM_WRITE, &Tagged);
  ASSERT_NE(Song, nullptr);
  sf_set_string(Song, SF_STR_TITLE, "Night Drive");
  sf_set_string(Song, SF_STR_ARTIST, "The Examples");
  sf_set_string(Song, SF_STR_TRACKNUMBER, "7");
  const std::vector<float> Tone = Signal(Kind::Tones, 2, 44100, 6, -10);
  sf_writef_float(Song, Tone.data(), static_cast<sf_count_t>(Tone.size() / 2));
  sf_close(Song);
  const RunResult F2 = RunAmpcon({"/i=tagged.flac", "/o=out.flac", "/u=-18"}, Dir.Path());
  ASSERT_EQ(F2.ExitCode, 0) << F2.Out;
  SF_INFO Back{};
  SNDFILE* Written = sf_open((Dir / "out.flac").c_str(), SFM_READ, &Back);
  ASSERT_NE(Written, nullptr);
  const auto Tag = [Written](int Which) {
    const char* T = sf_get_string(Written, Which);
    return std::string(T ? T : "");
  };
  EXPECT_EQ(Tag(SF_STR_TITLE), "Night Drive");
  EXPECT_EQ(Tag(SF_STR_ARTIST), "The Examples");
  EXPECT_EQ(Tag(SF_STR_TRACKNUMBER), "7");
  sf_close(Written);
}

// A chunk too big to keep is left out, with bounded memory, and the run goes on.
TEST(AmpconContainers, AHugeChunkIsNotKept) {
  TempDir Dir;
  const Bytes Huge(3 << 20, 'x');
  const std::string Xml = "<BWFXML/>";
  WriteFile(Dir / "in.wav", Riff({FmtChunk(PlainFmt(1, 16, 16, 2, 44100)),
                                  {"iXML", Huge},
                                  {"data", Stored(Int16, Signal(Kind::Tones, 2, 44100, 5, -10))},
                                  {"iXML", Bytes(Xml.begin(), Xml.end())}}));
#if defined(__SANITIZE_ADDRESS__)
  const long Memory = -1; // the sanitizer's shadow memory needs the whole address space
#else
  const long Memory = 512L << 20;
#endif
  const RunResult R =
      RunAmpcon({"/i=in.wav", "/o=out.wav", "/u=-20"}, Dir.Path(), "", "C", -1, Memory);
  ASSERT_EQ(R.ExitCode, 0) << R.Out;
  const Bytes Out = ReadFile(Dir / "out.wav");
  EXPECT_LT(Out.size(), 1u << 20);
  const std::string Text(Out.begin(), Out.end());
  EXPECT_NE(Text.find(Xml), std::string::npos);
}

// Lossy outputs land on the target under the ceiling as another decoder (ffmpeg's) decodes them.
TEST(AmpconContainers, LossyOutputsAreOnTargetAsDecoded) {
  TempDir Dir;
  MakeInput(Dir, "in.wav", Int24, 2, 48000, Signal(Kind::Bursts, 2, 48000, 20, -3));
  for (const char* Name : {"out.mp3", "out.opus", "out.ogg"}) {
    const RunResult R =
        RunAmpcon({"/i=in.wav", std::string("/o=") + Name, "/u=-14", "/p=-1"}, Dir.Path());
    ASSERT_EQ(R.ExitCode, 0) << Name << R.Out;
    const std::string Decoded = Dir / "decoded.wav";
    const ampliva::test::ChildResult Ffmpeg = ampliva::test::RunChild(
        [&] {
          const std::string In = Dir / Name;
          ::execlp("ffmpeg", "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", In.c_str(),
                   "-c:a", "pcm_f32le", Decoded.c_str(), nullptr);
          ::_exit(127);
        },
        "");
    if (Ffmpeg.ExitCode == 127)
      GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(Ffmpeg.ExitCode, 0) << Ffmpeg.Output;
    const Measured Out = Measure(Decoded);
    EXPECT_NEAR(Out.Lufs, -14, 0.1) << Name << R.Out;
    EXPECT_LE(Out.TruePeakDb, -1) << Name << R.Out;
  }
}

// A folder of mixed containers: each lands, and the broken one is listed with its error.
TEST(AmpconContainers, AFolderOfMixedContainersRunsEachFile) {
  TempDir Dir;
  std::filesystem::create_directory(Dir / "in");
  const std::vector<float> Values = Signal(Kind::Tones, 2, 44100, 10, -10);
  MakeInput(Dir, "in/a.WAV", Int16, 2, 44100, Values);
  WriteContainer(Dir / "in/b.flac", Flac24, 2, 44100, Values);
  WriteContainer(Dir / "in/c.AIFF", Aiff16, 2, 44100, Values);
  WriteContainer(Dir / "in/d.ogg", Vorbis, 2, 44100, Values);
  const Bytes Flac = ReadFile(Dir / "in/b.flac");
  WriteFile(Dir / "in/e.flac", Bytes(Flac.begin(), Flac.begin() + Flac.size() / 3));
  WriteFile(Dir / "in/notes.txt", Bytes{'h', 'i'});
  const RunResult R = RunAmpcon({"/f=in", "/o=out", "/u=-18", "/p=-1", "/r=json"}, Dir.Path());
  EXPECT_EQ(R.ExitCode, 1) << R.Out;
  EXPECT_NE(R.Out.find("cannot be decoded"), std::string::npos) << R.Out;
  const std::vector<std::string> Landed = Listing(Dir / "out");
  EXPECT_EQ(Landed, (std::vector<std::string>{"a.WAV", "b.flac", "c.AIFF", "d.ogg"}));
  for (const std::string& Name : Landed)
    EXPECT_NEAR(MeasureContainer(Dir / ("out/" + Name)).Lufs, -18, 0.1) << Name;
}

} // namespace
