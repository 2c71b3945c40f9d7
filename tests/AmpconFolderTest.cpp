// Folder runs end to end: every .wav file of a folder to another folder, each whole or nothing,
// the failures listed, one question, the summary and its JSON line, a signal in the middle.
#include "AmpconRunner.h"
#include "LoudnessFixtures.h"
#include "StalledRun.h"
#include "WaveBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

using namespace ampcontest;
using namespace loudnessfixtures;
using namespace wavebytes;

namespace {

// The files people have: an extensible 24-bit file, a float file, an 8-bit one, a broken one and
// a text file beside them.
void MakeMixedFolder(const TempDir& Dir) {
  std::filesystem::create_directory(Dir / "in");
  Fmt Extensible;
  Extensible.Tag = 0xFFFE;
  Extensible.Rate = 48000;
  Extensible.Bits = Extensible.ValidBits = 24;
  WriteFile(Dir / "in/a-extensible.wav",
            SimpleWave(Extensible, Stored(Int24, Signal(Kind::Tones, 2, 48000, 8, -3)), 40));
  WriteFile(Dir / "in/b-float.wav",
            SimpleWave(PlainFmt(3, 32, 32, 1, 44100),
                       Stored(Float32, Signal(Kind::Bursts, 1, 44100, 8, -12))));
  WriteFile(Dir / "in/c-broken.wav", Bytes{'R', 'I', 'F', 'F', 0, 0});
  WriteFile(Dir / "in/d-eight.WAV", SimpleWave(PlainFmt(1, 8, 8, 1, 22050),
                                               Stored(Int8, Signal(Kind::Tones, 1, 22050, 8, -1))));
  WriteFile(Dir / "in/notes.txt", Bytes{'n', 'o'});
}

// Each file lands on the target by libebur128 or is listed as failed; the others go on, and the
// run's exit code says that one failed. The JSON line lists the files in name order.
TEST(AmpconFolder, EachFileLandsOrIsListedAsFailed) {
  TempDir Dir;
  MakeMixedFolder(Dir);
  const RunResult R = RunAmpcon({"/f=in", "/o=out", "/u=-16", "/p=-1", "/r=json"}, Dir.Path());
  EXPECT_EQ(R.ExitCode, 1) << R.Out;
  EXPECT_NE(R.Out.find("*ERROR* - c-broken.wav: "), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.find("3 of 4 files done, 1 failed."), std::string::npos) << R.Out;
  EXPECT_EQ(Listing(Dir / "out"),
            (std::vector<std::string>{"a-extensible.wav", "b-float.wav", "d-eight.WAV"}));
  for (const char* Name : {"a-extensible.wav", "b-float.wav", "d-eight.WAV"}) {
    SCOPED_TRACE(Name);
    const Measured M = Measure(Dir / (std::string("out/") + Name));
    EXPECT_NEAR(M.Lufs, -16, 0.1);
    EXPECT_LE(M.TruePeakDb, -1.0);
  }
  EXPECT_TRUE(std::regex_match(
      LastLine(R.Out),
      std::regex("\\{\"files\":\\[\\{\"name\":\"a-extensible\\.wav\",\"input\":\\{.*\\},"
                 "\"output\":\\{.*\\},\"boost_factor\":[0-9.e-]+,\"limit_factor\":[0-9.e-]+,"
                 "\"gain_db\":-?[0-9]+\\.[0-9]{2},\"curve_db\":[0-9]+\\.[0-9]{2}\\},"
                 "\\{\"name\":\"b-float\\.wav\",.*\\},"
                 "\\{\"name\":\"c-broken\\.wav\",\"error\":\"[^\"]+\"\\},"
                 "\\{\"name\":\"d-eight\\.WAV\",.*\\}\\]\\}")))
      << LastLine(R.Out);
}

// The output folder may not be the input folder, by any spelling; nothing is written.
TEST(AmpconFolder, TheInputFolderIsNeverTheOutputFolder) {
  TempDir Dir;
  MakeMixedFolder(Dir);
  std::filesystem::create_directory_symlink("in", Dir / "link");
  for (const char* Out : {"/o=in", "/o=./in/", "/o=link"}) {
    SCOPED_TRACE(Out);
    const RunResult R = RunAmpcon({"/f=in", Out, "/b=2", "/l=0.9", "/y"}, Dir.Path());
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_NE(R.Out.find("*ERROR* - Output folder = input folder = \""), std::string::npos)
        << R.Out;
  }
  EXPECT_EQ(Listing(Dir / "in"),
            (std::vector<std::string>{"a-extensible.wav", "b-float.wav", "c-broken.wav",
                                      "d-eight.WAV", "notes.txt"}));
}

// One question for the whole set, naming how many outputs exist; "no" leaves those files as they
// were, lists them as kept (not failed) and runs the others: the run ends with 0.
TEST(AmpconFolder, OneQuestionForTheSet) {
  TempDir Dir;
  std::filesystem::create_directory(Dir / "in");
  std::filesystem::create_directory(Dir / "out");
  for (const char* Name : {"a.wav", "b.wav", "c.wav"})
    WriteFile(Dir / (std::string("in/") + Name), LongWave(1));
  WriteFile(Dir / "out/a.wav", Bytes{'k', 'e', 'e', 'p'});
  WriteFile(Dir / "out/c.wav", Bytes{'k', 'e', 'e', 'p'});
  const RunResult No = RunAmpcon({"/f=in", "/o=out", "/b=2", "/l=0.9"}, Dir.Path(), "n");
  EXPECT_EQ(No.ExitCode, 0) << No.Out;
  EXPECT_NE(No.Out.find("2 output files already exist in \""), std::string::npos) << No.Out;
  EXPECT_NE(No.Out.find("1 of 1 files done, 0 failed, 2 kept."), std::string::npos) << No.Out;
  EXPECT_EQ(No.Out.find("*ERROR*"), std::string::npos) << No.Out;
  EXPECT_EQ(ReadFile(Dir / "out/a.wav"), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_GT(ReadFile(Dir / "out/b.wav").size(), 44u);
  const RunResult Yes = RunAmpcon({"/f=in", "/o=out", "/b=2", "/l=0.9"}, Dir.Path(), "y");
  EXPECT_EQ(Yes.ExitCode, 0) << Yes.Out;
  EXPECT_EQ(ReadFile(Dir / "out/a.wav"), ReadFile(Dir / "out/b.wav"));
}

// A SIGTERM in the middle of the set ends the run by that signal and leaves only whole files:
// each output there is as long as its header says. With /r=json its last line says so.
TEST(AmpconFolder, ASignalInTheMiddleLeavesOnlyWholeFiles) {
  TempDir Dir;
  std::filesystem::create_directory(Dir / "in");
  for (const char* Name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"})
    WriteFile(Dir / (std::string("in/") + Name), LongWave(60));
  TStalledRun Run({"/f=in", "/o=out", "/a=-6", "/m=-1", "/r=json"}, Dir.Path());
  ASSERT_TRUE(Run.ReadPast("Files 1 of 6"));
  Run.Send(SIGTERM);
  Run.Drain();
  EXPECT_EQ(LastLine(Run.Output()), "{\"error\":\"Ended by signal 15.\"}") << Run.Output();
  const std::optional<int> Status = Run.WaitAtMost(std::chrono::seconds(20));
  ASSERT_TRUE(Status);
  ASSERT_TRUE(WIFSIGNALED(*Status)) << *Status;
  EXPECT_EQ(WTERMSIG(*Status), SIGTERM);
  const std::vector<std::string> Left = Listing(Dir / "out");
  EXPECT_GE(Left.size(), 1u);
  EXPECT_LT(Left.size(), 6u);
  for (const std::string& Name : Left)
    EXPECT_EQ(ReadFile(Dir / (std::string("out/") + Name)).size(),
              ReadFile(Dir / (std::string("in/") + Name)).size())
        << Name;
}

// Songs of an album at their own levels: one curve for the set brings the album, measured by
// libebur128 as one programme, to the target, and every song's true peak under the ceiling.
void MakeAlbum(const TempDir& Dir) {
  std::filesystem::create_directory(Dir / "in");
  MakeInput(Dir, "in/1-loud.wav", Int16, 2, 44100, Signal(Kind::Tones, 2, 44100, 12, -2));
  MakeInput(Dir, "in/2-soft.wav", Int16, 2, 44100, Signal(Kind::Bursts, 2, 44100, 12, -14));
  MakeInput(Dir, "in/3-quiet.wav", Int16, 2, 44100, Signal(Kind::Tones, 2, 44100, 12, -24));
}

const std::vector<std::string> AlbumSongs{"1-loud.wav", "2-soft.wav", "3-quiet.wav"};

std::vector<std::string> Under(const TempDir& Dir, const std::string& Folder) {
  std::vector<std::string> Paths;
  for (const std::string& Song : AlbumSongs)
    Paths.push_back(Dir / (Folder + "/" + Song));
  return Paths;
}

TEST(AmpconAlbum, TheAlbumLandsAsOneProgramme) {
  TempDir Dir;
  MakeAlbum(Dir);
  const RunResult R = RunAmpcon({"/f=in", "/o=out", "/u=-14", "/p=-1", "/g"}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Out;
  EXPECT_NEAR(MeasureTogether(Under(Dir, "out")), -14, 0.1) << R.Out;
  for (const std::string& Path : Under(Dir, "out"))
    EXPECT_LE(Measure(Path).TruePeakDb, -1.0) << Path;
}

// Where a plain gain does, every song moves by the same gain: their levels relative to each other
// stay as they were.
TEST(AmpconAlbum, APlainGainKeepsTheSongsPlaces) {
  TempDir Dir;
  MakeAlbum(Dir);
  const RunResult R = RunAmpcon({"/f=in", "/o=out", "/u=-24", "/p=-1", "/g"}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Out;
  EXPECT_NEAR(MeasureTogether(Under(Dir, "out")), -24, 0.1);
  const std::vector<std::string> In = Under(Dir, "in"), Out = Under(Dir, "out");
  const double Moved = Measure(Out[0]).Lufs - Measure(In[0]).Lufs;
  for (std::size_t I = 1; I < In.size(); ++I)
    EXPECT_NEAR(Measure(Out[I]).Lufs - Measure(In[I]).Lufs, Moved, 0.01) << In[I];
}

// Automatic mode calibrates on the whole set: one pair of factors for every song.
TEST(AmpconAlbum, AutomaticModeCalibratesOnTheWholeSet) {
  TempDir Dir;
  MakeAlbum(Dir);
  const RunResult R = RunAmpcon({"/f=in", "/o=out", "/a=-6", "/m=-1", "/g", "/r=json"}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Out;
  const std::string Json = LastLine(R.Out);
  std::smatch First;
  ASSERT_TRUE(std::regex_search(
      Json, First, std::regex("\"boost_factor\":([0-9.e-]+),\"limit_factor\":([0-9.e-]+)")))
      << Json;
  const std::string Pair = First[0].str();
  std::size_t Count = 0;
  for (std::size_t At = Json.find(Pair); At != std::string::npos; At = Json.find(Pair, At + 1))
    ++Count;
  EXPECT_EQ(Count, 3u) << Json;
  EXPECT_NE(Json.find("\"album\":{\"input\":{"), std::string::npos) << Json;
}

// An album holds a file open only while a pass reads or writes it, and keeps of each only its
// figures: a thousand files run within 64 descriptors, every one done.
TEST(AmpconAlbum, AThousandFilesRunWithinSixtyFourDescriptors) {
  TempDir Dir;
  std::filesystem::create_directory(Dir / "in");
  for (int I = 0; I < 1000; ++I) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "in/%04d.wav", I);
    MakeInput(Dir, Name, Int16, 1, 8000, Signal(Kind::Tones, 1, 8000, 0.5, -6 - I % 20));
  }
  const auto FewDescriptors = [] {
    const rlimit Limit{64, 64};
    ::setrlimit(RLIMIT_NOFILE, &Limit);
  };
  const RunResult R = RunAmpcon({"/f=in", "/o=out", "/u=-20", "/p=-1", "/g"}, Dir.Path(), "", "C",
                                -1, -1, FewDescriptors);
  ASSERT_EQ(R.ExitCode, 0) << R.Out.substr(R.Out.size() > 3000 ? R.Out.size() - 3000 : 0);
  EXPECT_NE(R.Out.find("Files 1000 of 1000"), std::string::npos);
  EXPECT_EQ(Listing(Dir / "out").size(), 1000u);
}

} // namespace

namespace {

// Names that would drive a terminal printed raw: clear the screen, set the clipboard, return or
// break the line, turn the line's direction, C1 as UTF-8 and as a raw byte, invalid UTF-8, and a
// backslash; the escaped form that the table and the error lines show. An accented name shows
// as it is.
struct THostileName {
  std::string Name, Shown;
};
const THostileName HostileNames[] = {
    {"\x1b[2J.wav", "\\x1b[2J.wav"},
    {"\x1b]52;c;aGk=\x07.wav", "\\x1b]52;c;aGk=\\x07.wav"},
    {"cr\rx.wav", "cr\\x0dx.wav"},
    {"lf\nx.wav", "lf\\x0ax.wav"},
    {"rlo\xe2\x80\xaevaw.wav", "rlo\\u202evaw.wav"},
    {"c1\xc2\x85x\x9b.wav", "c1\\u0085x\\x9b.wav"},
    {"lone\xff.wav", "lone\\xff.wav"},
    {"back\\slash.wav", "back\\\\slash.wav"},
    {"caf\xc3\xa9.wav", "caf\xc3\xa9.wav"},
};

// The JSON strings after "name": in Json, decoded back to bytes: \uDCxx is the byte xx, every
// other \u escape its code point in UTF-8.
std::vector<std::string> JsonNames(const std::string& Json) {
  std::vector<std::string> Names;
  const std::string Key = "\"name\":\"";
  for (std::size_t At = Json.find(Key); At != std::string::npos; At = Json.find(Key, At)) {
    std::string Name;
    for (At += Key.size(); At < Json.size() && Json[At] != '"'; ++At) {
      if (Json[At] != '\\') {
        Name += Json[At];
        continue;
      }
      const char Escaped = Json[++At];
      if (Escaped != 'u') {
        Name += Escaped; // \" and \\ alone
        continue;
      }
      const unsigned Code = static_cast<unsigned>(std::stoul(Json.substr(At + 1, 4), nullptr, 16));
      At += 4;
      if (Code >= 0xDC80 && Code <= 0xDCFF)
        Name += static_cast<char>(Code - 0xDC00);
      else if (Code < 0x80)
        Name += static_cast<char>(Code);
      else if (Code < 0x800)
        Name += {static_cast<char>(0xC0 | Code >> 6), static_cast<char>(0x80 | (Code & 0x3F))};
      else
        Name += {static_cast<char>(0xE0 | Code >> 12), static_cast<char>(0x80 | (Code >> 6 & 0x3F)),
                 static_cast<char>(0x80 | (Code & 0x3F))};
    }
    Names.push_back(Name);
  }
  return Names;
}

// Code points of UTF-8 text: the columns a terminal gives a line without wide characters.
std::size_t CodePoints(const std::string& Line) {
  std::size_t Count = 0;
  for (const char C : Line)
    Count += (static_cast<unsigned char>(C) & 0xC0) != 0x80;
  return Count;
}

// Every hostile name reaches standard output only escaped, in the summary's aligned rows and in
// the error line of a file that fails; the JSON line gives each name's exact bytes back.
TEST(AmpconFolder, NamesCannotDriveTheTerminal) {
  TempDir Dir;
  std::filesystem::create_directory(Dir / "in");
  std::vector<std::string> Expected;
  for (const THostileName& H : HostileNames) {
    WriteFile(Dir / ("in/" + H.Name), LongWave(1));
    Expected.push_back(H.Name);
  }
  const std::string Broken = "broken\x1b[31m\xe2\x80\xae.wav";
  WriteFile(Dir / ("in/" + Broken), Bytes{'R', 'I', 'F', 'F', 0, 0});
  Expected.push_back(Broken);
  const RunResult R = RunAmpcon({"/f=in", "/o=out", "/b=2", "/l=0.9", "/r=json"}, Dir.Path());
  EXPECT_EQ(R.ExitCode, 1) << R.Out;

  // Nothing that steers a terminal: of the controls only the line ends, no raw C1 or invalid
  // byte, no bidirectional control. The one accented name is the only text beyond ASCII.
  std::string Plain = R.Out;
  for (std::size_t At; (At = Plain.find("caf\xc3\xa9")) != std::string::npos;)
    Plain.replace(At, 5, "cafe");
  for (const char C : Plain) {
    const auto Byte = static_cast<unsigned char>(C);
    EXPECT_TRUE((Byte >= 0x20 && Byte < 0x7F) || Byte == '\r' || Byte == '\n')
        << "raw byte " << static_cast<int>(Byte);
  }

  EXPECT_NE(R.Out.find("*ERROR* - broken\\x1b[31m\\u202e.wav: "), std::string::npos) << R.Out;
  // The table's rows, each led by its escaped name and padded by the columns that name takes:
  // every row as wide as the header.
  const std::size_t Head = R.Out.find("file  ");
  ASSERT_NE(Head, std::string::npos) << R.Out;
  const std::string HeadLine = R.Out.substr(Head, R.Out.find("\r\n", Head) - Head);
  for (const THostileName& H : HostileNames) {
    SCOPED_TRACE(H.Shown);
    const std::size_t Row = R.Out.find("\r\n" + H.Shown + "  ");
    ASSERT_NE(Row, std::string::npos) << R.Out;
    const std::string Line = R.Out.substr(Row + 2, R.Out.find("\r\n", Row + 2) - Row - 2);
    EXPECT_EQ(CodePoints(Line), CodePoints(HeadLine)) << Line;
  }

  std::vector<std::string> Decoded = JsonNames(LastLine(R.Out));
  std::sort(Decoded.begin(), Decoded.end());
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Decoded, Expected);
}

} // namespace
