// Whole or nothing: SaveHeader's output has no name until FinishOutput gives it one, a discarded
// output leaves the folder as it was, and a replacement keeps what the replaced file had.
#include "Raised.h"
#include "WaveBytes.h"
#include "WaveEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace ampliva;
using namespace wavebytes;
using ampliva::test::RaisedMessage;

namespace {

namespace fs = std::filesystem;

const Bytes Earlier(100, 0x55);

void SetMono8(TExtWaveFile& W) {
  W.wFormatTag = WAVE_FORMAT_PCM;
  W.nChannels = 1;
  W.nSamplesPerSec = 8000;
  W.nAvgBytesPerSec = 8000;
  W.nBlockAlign = 1;
  W.wBitsPerSample = W.wValidBitsPerSample = 8;
  W.FmtSize = 16;
  W.DataSize = 4;
  W.Riff->RiffSize = 16 + 4 + 20;
}

// Writes the header and 4 samples for Name; the caller finishes or discards.
void WriteOutput(TExtWaveFile& W, const std::string& Name, bool AlwaysOverwrite) {
  SetMono8(W);
  W.AlwaysOverwrite = AlwaysOverwrite;
  W.SaveHeader(Name);
  const float Samples[4] = {0.0f, 0.5f, -0.5f, 0.25f};
  ASSERT_EQ(W.WriteFrames(Samples, 4), 4u);
}

// Until FinishOutput the folder holds what it held before, whether the name is new or taken;
// afterwards the name holds the whole output and nothing else has been added.
TEST(OutputPlacement, TheNameComesOnlyWithTheWholeOutput) {
  for (const bool Taken : {false, true}) {
    TempDir Dir;
    WriteFile(Dir / "in.wav", Bytes{1});
    if (Taken)
      WriteFile(Dir / "out.wav", Earlier);
    const auto Before = Listing(Dir.Path());
    TExtWaveFile W;
    WriteOutput(W, Dir / "out.wav", true);
    EXPECT_EQ(Listing(Dir.Path()), Before) << Taken;
    if (Taken) {
      EXPECT_EQ(ReadFile(Dir / "out.wav"), Earlier);
    }
    EXPECT_EQ(W.Unfinished().Kind, TUnfinishedOutput::Nothing) << "unnamed: nothing to undo";
    W.FinishOutput();
    EXPECT_EQ(ReadFile(Dir / "out.wav").size(), 48u) << Taken;
    EXPECT_EQ(Listing(Dir.Path()), (std::vector<std::string>{"in.wav", "out.wav"})) << Taken;
  }
}

TEST(OutputPlacement, DiscardedOutputLeavesTheFolderAsItWas) {
  TempDir Dir;
  WriteFile(Dir / "out.wav", Earlier);
  TExtWaveFile W;
  WriteOutput(W, Dir / "out.wav", true);
  W.DiscardOutput();
  EXPECT_FALSE(W.FileHandle.IsOpen());
  W.FinishOutput(); // nothing left to name
  EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{"out.wav"});
  EXPECT_EQ(ReadFile(Dir / "out.wav"), Earlier);
}

// The successor keeps the replaced file's permission bits whatever the umask; a symbolic link
// at the name stays a link, and the file it leads to, in its own folder, is the one replaced.
TEST(OutputPlacement, ReplacementKeepsModeBitsAndLinks) {
  TempDir Dir;
  fs::create_directory(Dir / "takes");
  WriteFile(Dir / "takes/take.wav", Earlier);
  ASSERT_EQ(::chmod((Dir / "takes/take.wav").c_str(), 0604), 0);
  fs::create_symlink("takes/take.wav", Dir / "link.wav");
  const mode_t Old = ::umask(077);
  TExtWaveFile W;
  WriteOutput(W, Dir / "link.wav", true);
  W.FinishOutput();
  ::umask(Old);
  ASSERT_TRUE(fs::is_symlink(Dir / "link.wav"));
  EXPECT_EQ(fs::read_symlink(Dir / "link.wav"), "takes/take.wav");
  EXPECT_EQ(ReadFile(Dir / "takes/take.wav").size(), 48u);
  struct stat St {};
  ASSERT_EQ(::stat((Dir / "takes/take.wav").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0604u);
  EXPECT_EQ(Listing(Dir / "takes"), std::vector<std::string>{"take.wav"});

  // A link that leads nowhere yet: the file is made where it leads.
  fs::create_symlink("takes/new.wav", Dir / "dangling.wav");
  TExtWaveFile New;
  WriteOutput(New, Dir / "dangling.wav", false);
  New.FinishOutput();
  ASSERT_TRUE(fs::is_symlink(Dir / "dangling.wav"));
  EXPECT_EQ(ReadFile(Dir / "takes/new.wav").size(), 48u);
}

// A file that takes the free name while the output is written stays, unless the output may
// always replace: a run never replaces what nobody agreed to replace.
TEST(OutputPlacement, FileThatTookTheNameMeanwhile) {
  for (const bool Always : {false, true}) {
    TempDir Dir;
    TExtWaveFile W;
    WriteOutput(W, Dir / "out.wav", Always);
    WriteFile(Dir / "out.wav", Earlier);
    if (Always) {
      W.FinishOutput();
      EXPECT_EQ(ReadFile(Dir / "out.wav").size(), 48u);
    } else {
      EXPECT_EQ(RaisedMessage([&] { W.FinishOutput(); }), "Output file already exists.");
      W.DiscardOutput();
      EXPECT_EQ(ReadFile(Dir / "out.wav"), Earlier);
    }
    EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{"out.wav"}) << Always;
  }
}

// A device is written as it is, and nothing undoes it.
TEST(OutputPlacement, DeviceIsWrittenAsItIs) {
  TExtWaveFile W;
  WriteOutput(W, "/dev/null", true);
  EXPECT_EQ(W.Unfinished().Kind, TUnfinishedOutput::Nothing);
  W.FinishOutput();
}

} // namespace

// The stream way opens what it found at the name and creates nothing: a regular file put in the
// FIFO's place before the open is refused as a failed create and keeps its bytes, and a name
// emptied meanwhile stays empty.
TEST(OutputPlacement, StreamWayWritesOnlyTheStreamItFound) {
  for (const bool PutFile : {true, false}) {
    TempDir Dir;
    const std::string Name = Dir / "pipe.wav";
    ASSERT_EQ(::mkfifo(Name.c_str(), 0600), 0);
    TExtWaveFile W;
    SetMono8(W);
    W.AlwaysOverwrite = true;
    const auto SwapFirst = [&](const std::function<void()>& Open) {
      fs::remove(Name);
      if (PutFile)
        WriteFile(Name, Earlier);
      Open();
    };
    EXPECT_EQ(RaisedMessage([&] { W.SaveHeader(Name, nullptr, SwapFirst); }),
              "File I/O error writing RIFF header.")
        << PutFile;
    EXPECT_FALSE(W.FileHandle.IsOpen()) << PutFile;
    if (PutFile) {
      EXPECT_EQ(ReadFile(Name), Earlier);
    } else {
      EXPECT_FALSE(fs::exists(Name));
    }
  }
}

// The path is walked as the system walks it: through links to folders, absolute and relative
// targets, ".." from the folder a link led to; a loop of links, a folder name (a trailing slash,
// a link that ends in one) or a missing folder fails as a create does and makes nothing.
TEST(OutputPlacement, PathsLeadWhereTheSystemLeads) {
  const struct Case {
    const char* Output;  // from the scratch folder
    const char* Written; // the file that gets the output; "" when the create fails
  } Cases[] = {{"folder-link/out.wav", "takes/out.wav"},
               {"absolute.wav", "takes/absolute-target.wav"},
               {"folder-link/../up.wav", "up.wav"},
               {"deep/../takes/./chain.wav", "takes/new.wav"},
               {"loop.wav", ""},
               {"out.wav/", ""},
               {"slash-link.wav", ""},
               {"missing/out.wav", ""}};
  for (const Case& C : Cases) {
    TempDir Dir;
    fs::create_directories(Dir / "takes");
    fs::create_directories(Dir / "deep");
    fs::create_symlink("takes", Dir / "folder-link");
    fs::create_symlink(Dir / "takes/absolute-target.wav", Dir / "absolute.wav");
    fs::create_symlink("link2.wav", Dir / "takes/chain.wav");
    fs::create_symlink("new.wav", Dir / "takes/link2.wav");
    fs::create_symlink("loop2.wav", Dir / "loop.wav");
    fs::create_symlink("loop.wav", Dir / "loop2.wav");
    fs::create_symlink("takes/", Dir / "slash-link.wav");
    TExtWaveFile W;
    SetMono8(W);
    W.AlwaysOverwrite = true;
    const std::string Name = Dir / C.Output;
    if (*C.Written == '\0') {
      const auto Before = Listing(Dir.Path());
      EXPECT_EQ(RaisedMessage([&] { W.SaveHeader(Name); }), "File I/O error writing RIFF header.")
          << C.Output;
      EXPECT_EQ(Listing(Dir.Path()), Before) << C.Output;
      EXPECT_EQ(Listing(Dir / "takes"), (std::vector<std::string>{"chain.wav", "link2.wav"}))
          << C.Output;
    } else {
      W.SaveHeader(Name);
      W.FinishOutput();
      EXPECT_EQ(ReadFile(Dir / C.Written).size(), 44u) << C.Output;
    }
  }
}
