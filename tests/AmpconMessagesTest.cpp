// The messages of the runs that have no fixed texts of their own (loudness mode, the report,
// folder runs): what happened, and to which file. Manual and automatic runs keep their texts.
#include "AmpconRunner.h"
#include "StalledRun.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ampcontest;
using namespace wavebytes;

namespace {

// A missing folder, a name that ends in a slash, a full device and a folder at the name, each
// named with its reason in loudness mode, where manual mode keeps its one fixed text. Regression:
// every one of them read "File I/O error writing RIFF header." or, for the full device, "...
// writing integer wave data block." with no word of space.
TEST(AmpconMessages, SayWhatHappenedToWhichFile) {
  TempDir Dir;
  WriteFile(Dir / "in.wav", LongWave(1));
  std::filesystem::create_directory(Dir / "taken.wav");
  const struct Case {
    const char* Output;
    std::string Plain;  // loudness mode's line
    const char* Manual; // manual mode's
  } Cases[] = {
      {"nodir/o.wav", "Output file \"" + Dir / "nodir/o.wav" + "\": its folder does not exist.",
       "File I/O error writing RIFF header."},
      {"out.wav/",
       "Output file \"" + Dir / "out.wav/" + "\": the name ends in a slash, which names a folder.",
       "File I/O error writing RIFF header."},
      {"/dev/full", "Output file \"/dev/full\": no space left on the device.",
       "File I/O error writing RIFF header."},
      {"taken.wav", "Output file \"" + Dir / "taken.wav" + "\" is a folder.",
       "File I/O error writing RIFF header."},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Output);
    const std::string Output = std::string("/o=") + C.Output;
    const RunResult Loud = RunAmpcon({"/i=in.wav", Output, "/u=-16", "/y"}, Dir.Path());
    EXPECT_EQ(Loud.ExitCode, 1);
    EXPECT_NE(Loud.Out.find("*ERROR* - " + C.Plain + "\r\n"), std::string::npos) << Loud.Out;
    const RunResult Manual = RunAmpcon({"/i=in.wav", Output, "/b=2", "/l=0.9", "/y"}, Dir.Path());
    EXPECT_EQ(Manual.ExitCode, 1);
    EXPECT_NE(Manual.Out.find(std::string("*ERROR* - ") + C.Manual + "\r\n"), std::string::npos)
        << Manual.Out;
  }
  // A folder run names the file too, whatever its mode.
  std::filesystem::create_directories(Dir / "set/in");
  std::filesystem::create_directories(Dir / "set/out/a.wav");
  WriteFile(Dir / "set/in/a.wav", LongWave(1));
  const RunResult Set = RunAmpcon({"/f=in", "/o=out", "/b=2", "/l=0.9", "/y"}, Dir / "set");
  EXPECT_EQ(Set.ExitCode, 1);
  EXPECT_NE(Set.Out.find("*ERROR* - a.wav: Output file \"out/a.wav\" is a folder.\r\n"),
            std::string::npos)
      << Set.Out;
}

} // namespace
