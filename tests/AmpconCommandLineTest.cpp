// ampcon end to end: the usage decision, option lookup and every failure message.
#include "AmpconRunner.h"
#include "WaveBytes.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

using namespace ampcontest;
using namespace wavebytes;

namespace {

const std::string Banner = "Ampliva ampcon 1.0.0 - loudness booster for RIFF WAVE audio\r\n\r\n";

// The usage text's first eighteen lines: the contract they have always had, byte for byte.
const std::string TodaysUsage =
    "Syntax: ampcon [[/|-]param[=value] [...]]\r\n"
    "\r\n"
    "Parameters:\r\n"
    " (* = always required, + = either pair is required, ~ = optional)\r\n"
    "\r\n"
    " [*] /i=InputAudio.wav   (source audio file)\r\n"
    "\r\n"
    " [*] /o=OutputAudio.wav  (target audio file)\r\n"
    "\r\n"
    " [+] /b=Boost /l=Limit   (1-pass manual setup, Boost=1..10, Limit=0.5..1)\r\n"
    " [+] /a=Avg_dB /m=Max_dB (2-pass autom. setup, Avg=-12..-3, Max=-3..0)\r\n"
    "\r\n"
    " [~] /t=[f|2|3|4]        (file format: float | int, n Bytes; def.=same)\r\n"
    " [~] /y                  (always overwrite output file, if possible)\r\n"
    "\r\n"
    " Examples:\r\n"
    "  ampcon /i=original.wav /o=boosted.wav /b=5 /l=0.9\r\n"
    "  ampcon /i=original.wav /o=boosted.wav /a=-6 /m=-1 /t=2 /y\r\n";

// The lines after them, which name loudness mode, the report and folder runs.
const std::string LoudnessUsage =
    "\r\n"
    " [+] /u=LUFS [/p=dBTP]   (loudness mode: LUFS=-40..-5, dBTP=-9..0, def.=-1)\r\n"
    " [~] /r[=json]           (loudness report; json: one object as the last line)\r\n"
    " [~] /f=InputFolder      (every audio file in it; /o= names the output folder)\r\n"
    " [~] /g                  (album: one curve for the whole folder of /f)\r\n"
    " [~] /n                  (dry run: measure and search, create nothing)\r\n"
    " [~] --help --version    (this text with exit code 0; the version)\r\n"
    " [~] /d                  (dual mono: a mono input measured as on two speakers)\r\n"
    "\r\n"
    " /u, /r and /f read .wav .rf64 .w64 .aif(f) .aifc .caf .flac .ogg .opus .mp3\r\n"
    " and write .wav .w64 .aif(f) .caf .flac .mp3 .opus .ogg (checked as decoded);\r\n"
    " /b /l and /a /m read and write RIFF WAVE alone.\r\n"
    "\r\n"
    "  ampcon /i=original.wav /o=podcast.wav /u=-16 /p=-1 /r\r\n";

// The usage text and the empty line that ends every run.
std::string Usage() {
  return TodaysUsage + LoudnessUsage + "\r\n";
}

std::string WrongFormat(const std::string& Arg) {
  return "\"" + Arg + "\" - wrong format: parameters must start with \"/\" or \"-\"!\r\n";
}

// Mono float at 8000 Hz (400 frames per block): 1000 frames alternating +-0.5.
Bytes HalfScaleFloat() {
  std::vector<float> Samples(1000);
  for (std::size_t I = 0; I < Samples.size(); ++I)
    Samples[I] = (I % 2) ? -0.5f : 0.5f;
  Fmt F;
  F.Tag = 3;
  F.Channels = 1;
  F.Rate = 8000;
  F.Bits = 32;
  return SimpleWave(F, FloatSamples(Samples));
}

// The analysis pass over HalfScaleFloat(): three blocks of 400, 400 and 200 frames.
const std::string HalfScaleAnalysis =
    "  0.00% - \r 40.00% - Act.:    -6.02 dB | Avg.:    -6.02 dB | Max.:    -6.02 dB\r"
    " 40.00% - \r 80.00% - Act.:    -6.02 dB | Avg.:    -6.02 dB | Max.:    -6.02 dB\r"
    " 80.00% - \r100.00% - Act.:    -6.02 dB | Avg.:    -6.02 dB | Max.:    -6.02 dB\r"
    "100.00% - Average dyn. range:    -6.02 dB | Maximum dyn. range:    -6.02 dB\r\n"
    "Processing time: hh:nn:ss.zzz\r\n";

Bytes Pcm16Stereo(std::size_t Frames) {
  std::vector<int64_t> Codes(Frames * 2);
  for (std::size_t I = 0; I < Codes.size(); ++I)
    Codes[I] = static_cast<int64_t>((I * 7919) % 65536) - 32768;
  Fmt F;
  F.Rate = 8000;
  return SimpleWave(F, IntSamples(Codes, 2));
}

class AmpconCli : public ::testing::Test {
protected:
  TempDir Dir;
  void SetUp() override {
    WriteFile(Dir / "in.wav", Pcm16Stereo(100));
    WriteFile(Dir / "half.wav", HalfScaleFloat());
  }
  bool Exists(const std::string& Name) const { return std::filesystem::exists(Dir / Name); }
};

TEST_F(AmpconCli, UsageWhenTheArgumentsMakeNoJob) {
  struct Case {
    std::vector<std::string> Args;
    std::string Before; // lines between the banner and the usage text
    int ExitCode;
    std::string After = {}; // the line after it: with /r=json, the JSON error line
  };
  const std::string NoJobJson =
      "{\"error\":\"The options make no job; see the usage text above.\"}\r\n";
  const Case Cases[] = {
      {{}, "", 0},
      {{""}, "", 0}, // an empty argument is dropped
      {{"i=a.wav", "o=b.wav"}, WrongFormat("i=a.wav") + WrongFormat("o=b.wav"), 2},
      {{"/i=a.wav", "/o=b.wav"}, "", 2},
      {{"/i=a.wav", "/o=b.wav", "/b=5"}, "", 2},
      {{"/i=a.wav", "/o=b.wav", "/a=-6"}, "", 2},
      {{"/in=in.wav", "/o=b.wav", "/b=5", "/l=0.9"}, "", 2}, // the name must be the single letter
      {{"/i=in.wav", "/o=", "/b=5", "/l=0.9"}, "", 2},       // an empty value is not given
      {{"/", "-"}, "", 2},
      {{"i=\x1b[2J\xff"}, WrongFormat("i=\\x1b[2J\\xff"), 2}, // shown, never sent to the terminal
      // A report changes no verdict: half a pair, or an option of a mode, with /r is the same
      // usage error, and /r=json ends it with a JSON error line.
      {{"/i=in.wav", "/o=b.wav", "/b=5", "/r=json"}, "", 2, NoJobJson},
      {{"/i=in.wav", "/a=-6", "/r"}, "", 2},
      {{"/i=in.wav", "/p=-1", "/r"}, "", 2},
      {{"/i=in.wav", "/p=-1", "/r=json"}, "", 2, NoJobJson},
      {{"/r=json"}, "", 2, NoJobJson},
  };
  for (const Case& C : Cases) {
    const RunResult R = RunAmpcon(C.Args, Dir.Path());
    EXPECT_EQ(R.Out, Banner + C.Before + Usage() + C.After) << ::testing::PrintToString(C.Args);
    EXPECT_EQ(R.ExitCode, C.ExitCode) << ::testing::PrintToString(C.Args);
  }
}

// The new lines keep the old ones' form: an option column of twenty characters after the mark,
// its explanation in parentheses, and no line wider than a terminal of 80 columns; the loudness
// example runs as shown.
TEST_F(AmpconCli, UsageTextNamesLoudnessModeInTheSameColumns) {
  std::vector<std::string> Lines;
  for (std::size_t Start = 0, End; (End = LoudnessUsage.find("\r\n", Start)) != std::string::npos;
       Start = End + 2)
    Lines.push_back(LoudnessUsage.substr(Start, End - Start));
  for (const std::string& Line : Lines) {
    EXPECT_LT(Line.size(), 80u) << Line;
    if (Line.rfind(" [", 0) == 0) {
      EXPECT_EQ(Line.find('('), 25u) << Line;
      EXPECT_EQ(Line.back(), ')') << Line;
    }
  }
  for (const char* Option : {" /u=", " [/p=", " /r[=json]", " /f=", " /g ", " /n ", " --help "})
    EXPECT_NE(LoudnessUsage.find(Option), std::string::npos) << Option;

  WriteFile(Dir / "original.wav", Pcm16Stereo(8000)); // one second
  const RunResult R =
      RunAmpcon({"/i=original.wav", "/o=podcast.wav", "/u=-16", "/p=-1", "/r"}, Dir.Path());
  EXPECT_EQ(R.ExitCode, 0) << R.Out;
  EXPECT_TRUE(Exists("podcast.wav"));
  EXPECT_NE(R.Out.find("Output loudness: integrated "), std::string::npos) << R.Out;
}

struct Failure {
  std::string Name;
  std::function<void(const TempDir&)> Prepare; // writes the input
  std::vector<std::string> Args;
  std::string Printed; // after the banner, up to the error line; "@" stands for the directory
  std::string Message;
};

Fmt Format(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint16_t Bits, uint16_t Align = 0) {
  Fmt F;
  F.Tag = Tag;
  F.Channels = Channels;
  F.Rate = Rate;
  F.Bits = Bits;
  F.ValidBits = Bits;
  F.BlockAlign = Align;
  return F;
}

void Write(const TempDir& D, const Bytes& B) {
  WriteFile(D / "x.wav", B);
}

std::string ReplaceAt(std::string Text, const std::string& Dir) {
  for (std::size_t P = Text.find('@'); P != std::string::npos; P = Text.find('@', P + Dir.size()))
    Text.replace(P, 1, Dir);
  return Text;
}

TEST_F(AmpconCli, EveryFailureEndsWithItsErrorLineAndExitCodeOne) {
  const std::vector<std::string> Manual{"/o=out.wav", "/b=5", "/l=0.9"};
  const auto WithInput = [&](const std::string& In, std::vector<std::string> More) {
    More.insert(More.begin(), "/i=" + In);
    return More;
  };
  const std::vector<Failure> Cases = {
      {"missing input", nullptr, WithInput("missing.wav", Manual), "",
       "Input file \"@/missing.wav\" does not exist."},
      {"directory input", [](const TempDir& D) { std::filesystem::create_directory(D / "sub"); },
       WithInput("sub", Manual), "", "Input file \"@/sub\" does not exist."},
      {"FIFO input", [](const TempDir& D) { ::mkfifo((D / "x.wav").c_str(), 0600); },
       WithInput("x.wav", {"/o=out.wav", "/b=5", "/l=0.9", "/y"}), "",
       "Input file \"@/x.wav\" is not a regular file."},
      {"device input", nullptr, WithInput("/dev/zero", Manual), "",
       "Input file \"/dev/zero\" is not a regular file."},
      {"same file",
       nullptr,
       {"/i=in.wav", "/o=./sub/../in.wav", "/b=5", "/l=0.9"},
       "",
       "Output file = input file = \"@/in.wav\""},
      {"64-bit integer",
       [](const TempDir& D) { Write(D, SimpleWave(Format(1, 1, 8000, 64), Bytes(64))); },
       WithInput("x.wav", Manual), "", "Unsupported integer sample resolution: 64 bpS"},
      {"4-bit integer",
       [](const TempDir& D) { Write(D, SimpleWave(Format(1, 1, 8000, 4, 1), Bytes(64))); },
       WithInput("x.wav", Manual), "", "Unsupported integer sample resolution: 4 bpS"},
      {"64-bit float",
       [](const TempDir& D) { Write(D, SimpleWave(Format(3, 1, 8000, 64), Bytes(64))); },
       WithInput("x.wav", Manual), "", "Unsupported float sample resolution: 64 bpS"},
      {"block align 0",
       [](const TempDir& D) {
         Bytes B = SimpleWave(Format(1, 1, 8000, 16), Bytes(64));
         B[32] = B[33] = 0;
         Write(D, B);
       },
       WithInput("x.wav", Manual), "", "Division by zero"},
      {"channels x rate overflow",
       [](const TempDir& D) { Write(D, SimpleWave(Format(1, 2, 1u << 30, 16), Bytes(64))); },
       WithInput("x.wav", Manual), "", "Integer overflow"},
      {"rate beyond a signed 32-bit product",
       [](const TempDir& D) { Write(D, SimpleWave(Format(1, 1, 1u << 31, 16), Bytes(64))); },
       WithInput("x.wav", Manual), "", "Integer overflow"},
      {"output byte rate beyond 32 bits",
       [](const TempDir& D) { Write(D, SimpleWave(Format(1, 1, 600000000, 8), Bytes(64))); },
       WithInput("x.wav", {"/o=out.wav", "/b=5", "/l=0.9", "/t=4"}), "Sample type = integer\r\n",
       "Integer overflow"},
      {"rate too low for a block",
       [](const TempDir& D) { Write(D, SimpleWave(Format(1, 1, 19, 16), Bytes(64))); },
       WithInput("x.wav", Manual), "", "Unsupported sample rate: 19 Hz"},
      {"output block align beyond 16 bits",
       [](const TempDir& D) { Write(D, SimpleWave(Format(1, 16385, 1, 8), Bytes(0))); },
       WithInput("x.wav", {"/o=out.wav", "/b=5", "/l=0.9", "/t=4"}), "Sample type = integer\r\n",
       "Range check error"},
      {"boost not a number", nullptr, WithInput("in.wav", {"/o=out.wav", "/b=5x", "/l=0.9"}),
       "Sample type = integer\r\n", "Invalid numeric format: \"5>x<\""},
      {"limit with a comma", nullptr, WithInput("in.wav", {"/o=out.wav", "/b=5", "/l=0,9"}),
       "Sample type = integer\r\n", "Invalid numeric format: \"0>,<9\""},
      {"value after a second =", nullptr, WithInput("in.wav", {"/o=out.wav", "/b==5", "/l=0.9"}),
       "Sample type = integer\r\n", "Invalid numeric format: \">=<5\""},
      {"trailing blank", nullptr, WithInput("in.wav", {"/o=out.wav", "/b=5 ", "/l=0.9"}),
       "Sample type = integer\r\n", "Invalid numeric format: \"5> <\""},
      {"lone minus", nullptr, WithInput("in.wav", {"/o=out.wav", "/b=-", "/l=0.9"}),
       "Sample type = integer\r\n", "Invalid numeric format: \"-><\""},
      {"boost too big", nullptr, WithInput("in.wav", {"/o=out.wav", "/b=11", "/l=x"}),
       "Sample type = integer\r\n", "Value too big: 11 > 10"},
      {"limit too small", nullptr, WithInput("in.wav", {"/o=out.wav", "/b=5", "/l=0.3"}),
       "Sample type = integer\r\n", "Value too small: 0.300000011920929 < 0.5"},
      {"boost overflows a single", nullptr,
       WithInput("in.wav", {"/o=out.wav", "/b=1e39", "/l=0.9"}), "Sample type = integer\r\n",
       "Floating point overflow"},
      {"average too big", nullptr, WithInput("in.wav", {"/o=out.wav", "/a=-2.5", "/m=x"}),
       "Sample type = integer\r\n", "Value too big: -2.5 > -3"},
      {"average too small", nullptr, WithInput("in.wav", {"/o=out.wav", "/a=-13", "/m=-1"}),
       "Sample type = integer\r\n", "Value too small: -13 < -12"},
      {"maximum too big", nullptr, WithInput("in.wav", {"/o=out.wav", "/a=-6", "/m=0.00001"}),
       "Sample type = integer\r\n", "Value too big: 9.99999974737875E-6 > 0"},
      {"average equals maximum", nullptr, WithInput("half.wav", {"/o=out.wav", "/a=-3", "/m=-3"}),
       "Sample type = float\r\n" + HalfScaleAnalysis, "Floating point division by zero"},
      {"silent input in automatic mode",
       [](const TempDir& D) { Write(D, SimpleWave(Format(3, 1, 8000, 32), Bytes(1600))); },
       WithInput("x.wav", {"/o=out.wav", "/a=-6", "/m=-1"}),
       "Sample type = float\r\n"
       "  0.00% - \r100.00% - Act.: -2147483648.00 dB | Avg.: -2147483648.00 dB | Max.: "
       "-2147483648.00 dB\r"
       "100.00% - Average dyn. range: -2147483648.00 dB | Maximum dyn. range: -2147483648.00 dB\r\n"
       "Processing time: hh:nn:ss.zzz\r\n",
       "Floating point division by zero"},
      {"no whole frame",
       [](const TempDir& D) { Write(D, SimpleWave(Format(1, 1, 8000, 16), Bytes(1))); },
       WithInput("x.wav", {"/o=out.wav", "/a=-6", "/m=-1"}), "Sample type = integer\r\n",
       "Invalid floating point operation"},
      {"no whole frame in manual mode",
       [](const TempDir& D) { Write(D, SimpleWave(Format(1, 1, 8000, 16), Bytes(1))); },
       WithInput("x.wav", Manual), "Sample type = integer\r\n", "Invalid floating point operation"},
      {"extensible in manual mode",
       [](const TempDir& D) { Write(D, SimpleWave(Format(0xFFFE, 1, 8000, 16), Bytes(64), 40)); },
       WithInput("x.wav", Manual), "", "Unsupported codec."},
      {"extensible in automatic mode",
       [](const TempDir& D) { Write(D, SimpleWave(Format(0xFFFE, 1, 8000, 16), Bytes(64), 40)); },
       WithInput("x.wav", {"/o=out.wav", "/a=-6", "/m=-1"}), "", "Unsupported codec."},
  };
  for (const Failure& C : Cases) {
    TempDir D;
    WriteFile(D / "in.wav", Pcm16Stereo(100));
    WriteFile(D / "half.wav", HalfScaleFloat());
    if (C.Prepare)
      C.Prepare(D);
    const RunResult R = RunAmpcon(C.Args, D.Path());
    EXPECT_EQ(R.Out, Banner + ReplaceAt(C.Printed, D.Path()) + "*ERROR* - " +
                         ReplaceAt(C.Message, D.Path()) + "\r\n\r\n")
        << C.Name;
    EXPECT_EQ(R.ExitCode, 1) << C.Name;
    // A failed run leaves no output, even one that it had created with its header.
    EXPECT_FALSE(std::filesystem::exists(D / "out.wav")) << C.Name;
  }
}

// A block of 10^8 frames (8-bit mono at 2 GHz: one twentieth of a second) that the file really
// holds needs buffers of 400 MB each: under a 200 MB address space their allocation fails, and
// the run ends with "Out of memory" before any output exists. The data is a hole in a sparse file.
TEST_F(AmpconCli, BlockBuffersBeyondTheMemoryLimitAreOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs the whole address space";
#else
  constexpr uint32_t Frames = 100000000;
  WriteFile(Dir / "huge.wav", Riff({FmtChunk(Format(1, 1, 2000000000, 8)), {"data", {}, Frames}}));
  std::filesystem::resize_file(Dir / "huge.wav", 44 + Frames);
  for (const std::vector<std::string>& Mode :
       {std::vector<std::string>{"/b=5", "/l=0.9"}, std::vector<std::string>{"/a=-6", "/m=-1"}}) {
    std::vector<std::string> Args{"/i=huge.wav", "/o=out.wav", "/y"};
    Args.insert(Args.end(), Mode.begin(), Mode.end());
    const RunResult R = RunAmpcon(Args, Dir.Path(), "", "C", -1, 200000L * 1024);
    EXPECT_EQ(R.Out, Banner + "Sample type = integer\r\n*ERROR* - Out of memory\r\n\r\n")
        << Mode[0];
    EXPECT_EQ(R.ExitCode, 1) << Mode[0];
    EXPECT_FALSE(Exists("out.wav")) << Mode[0];
  }
#endif
}

// Standard input redirected from a regular file is a regular file too.
TEST_F(AmpconCli, InputFromStandardInputRedirectedFromAFile) {
  const std::string Dir_ = Dir.Path();
  const ampliva::test::ChildResult R = ampliva::test::RunChild(
      [&] {
        const int Fd = ::open((Dir_ + "/half.wav").c_str(), O_RDONLY);
        if (Fd < 0 || ::dup2(Fd, 0) < 0 || ::chdir(Dir_.c_str()) != 0)
          ::_exit(126);
        ::execl(AMPCON_PATH, AMPCON_PATH, "/i=/dev/stdin", "/o=out.wav", "/b=5", "/l=0.9",
                static_cast<char*>(nullptr));
      },
      "");
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_NE(R.Output.find("Average dyn. range"), std::string::npos) << R.Output;
  EXPECT_EQ(ReadFile(Dir / "out.wav").size(), ReadFile(Dir / "half.wav").size());
}

TEST_F(AmpconCli, ManualPairWinsAndUnreadOptionsCauseNoError) {
  // a and m are never read in manual mode; -I style options and upper case work alike.
  const RunResult R = RunAmpcon(
      {"-I=half.wav", "-O=out.wav", "-B=5", "-L=0.9", "/a=x", "/m=y", "stray"}, Dir.Path());
  EXPECT_EQ(R.ExitCode, 0);
  EXPECT_EQ(R.Out.rfind(Banner + WrongFormat("stray") + "Sample type = float\r\n", 0), 0u);
  EXPECT_TRUE(Exists("out.wav"));
  // Automatic mode when the manual pair is incomplete: the analysis pass runs first.
  const RunResult A =
      RunAmpcon({"/i=half.wav", "/o=auto.wav", "/a=-6", "/m=-1", "/b=5"}, Dir.Path());
  EXPECT_EQ(A.ExitCode, 0);
  EXPECT_EQ(A.Out.rfind(Banner + "Sample type = float\r\n" + HalfScaleAnalysis, 0), 0u);
}

TEST_F(AmpconCli, OptionValuesKeepEqualsSignsAndBlanks) {
  WriteFile(Dir / "a=b c.wav", HalfScaleFloat());
  const RunResult R = RunAmpcon({"/i=a=b c.wav", "/o=o u t.wav", "/b=5", "/l=0.9"}, Dir.Path());
  EXPECT_EQ(R.ExitCode, 0) << R.Out;
  EXPECT_TRUE(Exists("o u t.wav"));
}

TEST_F(AmpconCli, OutputTypeOptionWarnsOnAnythingElse) {
  const std::string Warning = "WARNING - Invalid output type, ignored (using same as input).\r\n";
  const std::pair<const char*, bool> Cases[] = {
      {"/t=F", true}, {"/t=ff", true}, {"/t=x", true}, {"/t=", false}, {"/t", false}};
  for (const auto& [Option, Warns] : Cases) {
    const RunResult R =
        RunAmpcon({"/i=half.wav", "/o=out.wav", "/b=5", "/l=0.9", "/y", Option}, Dir.Path());
    EXPECT_EQ(R.ExitCode, 0);
    EXPECT_EQ(R.Out.find(Warning) != std::string::npos, Warns) << Option;
    // The output keeps the float format in every case.
    EXPECT_EQ(ReadFile(Dir / "out.wav")[20], 3) << Option;
  }
}

TEST_F(AmpconCli, OverwriteQuestionAnsweredThroughAPipe) {
  WriteFile(Dir / "out.wav", Bytes{'k', 'e', 'e', 'p'});
  const std::string Question =
      "File \"" + Dir.Path() + "/out.wav\" already exists, overwrite? [Y/N]: ";
  const std::string Refused = "*ERROR* - Output file already exists.\r\n\r\n";
  const std::string Args[] = {"/i=half.wav", "/o=out.wav", "/b=5", "/l=0.9"};
  const std::vector<std::string> Base(std::begin(Args), std::end(Args));

  RunResult R = RunAmpcon(Base, Dir.Path(), "n");
  EXPECT_EQ(R.Out, Banner + "Sample type = float\r\n" + Question + "N\r\n" + Refused);
  EXPECT_EQ(R.ExitCode, 1);
  R = RunAmpcon(Base, Dir.Path(), ""); // end of input answers no, silently
  EXPECT_EQ(R.Out, Banner + "Sample type = float\r\n" + Question + Refused);
  EXPECT_EQ(ReadFile(Dir / "out.wav"), (Bytes{'k', 'e', 'e', 'p'}));
  // /y=1 does not set the flag: the question is still asked.
  std::vector<std::string> WithY1 = Base;
  WithY1.push_back("/y=1");
  R = RunAmpcon(WithY1, Dir.Path(), "xY");
  EXPECT_EQ(R.ExitCode, 0);
  EXPECT_NE(R.Out.find(Question + "Y\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(Dir / "out.wav").size(), 44u + 4000u);
  // /Y replaces without asking.
  std::vector<std::string> WithY = Base;
  WithY.push_back("/Y");
  R = RunAmpcon(WithY, Dir.Path());
  EXPECT_EQ(R.ExitCode, 0);
  EXPECT_EQ(R.Out.find("overwrite?"), std::string::npos);
}

TEST_F(AmpconCli, SameFileThroughALinkIsRefusedAndLeftUntouched) {
  std::filesystem::create_symlink(Dir / "half.wav", Dir / "sym.wav");
  std::filesystem::create_hard_link(Dir / "half.wav", Dir / "hard.wav");
  const Bytes Before = ReadFile(Dir / "half.wav");
  for (const char* Name : {"sym.wav", "hard.wav"}) {
    const RunResult R =
        RunAmpcon({"/i=half.wav", std::string("/o=") + Name, "/b=5", "/l=0.9", "/y"}, Dir.Path());
    EXPECT_EQ(R.Out, Banner + "*ERROR* - Output file = input file = \"" + Dir.Path() +
                         "/half.wav\"\r\n\r\n")
        << Name;
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_EQ(ReadFile(Dir / "half.wav"), Before) << Name;
  }
}

TEST_F(AmpconCli, RangeMessagesUseTheLocaleDecimalSeparator) {
  const locale_t German = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  if (German == nullptr)
    GTEST_SKIP() << "no locale de_DE.UTF-8 here (bash scripts/setup.sh test makes it)";
  ::freelocale(German);
  const RunResult R =
      RunAmpcon({"/i=in.wav", "/o=out.wav", "/b=5.5", "/l=0.3"}, Dir.Path(), "", "de_DE.UTF-8");
  EXPECT_EQ(R.Out, Banner + "Sample type = integer\r\n" +
                       "*ERROR* - Value too small: 0,300000011920929 < 0,5\r\n\r\n");
}

} // namespace
