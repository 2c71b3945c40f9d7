// The command line read once: each line's mode, run, report and input policy.
#include "cli/Command.h"
#include "cli/ParamList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ampliva;

namespace {

struct TCase {
  const char* Name;
  std::vector<std::string> Args; // without their leading "/"
  TMode Mode;
  TRunKind Kind;
  TReportForm Report, JobReport;
  bool NewReading, Containers;
};

TCommand Read(const std::vector<std::string>& Args) {
  TParamList P;
  for (const std::string& A : Args)
    P.Add(A);
  return ReadCommand(P);
}

using M = TMode;
using K = TRunKind;
using R = TReportForm;

const TCase Cases[] = {
    {"Manual",
     {"i=a.wav", "o=b.wav", "b=5", "l=0.9"},
     M::Manual,
     K::Single,
     R::None,
     R::None,
     false,
     false},
    {"Automatic",
     {"i=a.wav", "o=b.wav", "a=-6", "m=-1"},
     M::Automatic,
     K::Single,
     R::None,
     R::None,
     false,
     false},
    {"Loudness",
     {"i=a.wav", "o=b.wav", "u=-16"},
     M::Loudness,
     K::Single,
     R::None,
     R::None,
     true,
     true},
    {"ManualOverridesTheOthers",
     {"i=a", "o=b", "u=-16", "a=-6", "m=-1", "b=5", "l=0.9"},
     M::Manual,
     K::Single,
     R::None,
     R::None,
     false,
     false},
    {"AutomaticOverridesLoudness",
     {"i=a", "o=b", "u=-16", "a=-6", "m=-1", "b=5"},
     M::Automatic,
     K::Single,
     R::None,
     R::None,
     false,
     false},
    {"ManualWithReportReadsWaveOnly",
     {"i=a", "o=b", "b=5", "l=0.9", "r"},
     M::Manual,
     K::Single,
     R::Text,
     R::Text,
     true,
     false},
    {"ReportAlone", {"i=a.flac", "r"}, M::None, K::Report, R::Text, R::Text, true, true},
    {"ReportAloneAsJson", {"i=a.flac", "r=JSON"}, M::None, K::Report, R::Json, R::Json, true, true},
    {"ReportWithHalfAModeIsNoJob",
     {"i=a", "r", "p=-1"},
     M::None,
     K::Usage,
     R::Text,
     R::Text,
     true,
     false},
    {"HalfAPairIsNoJob", {"i=a", "o=b", "b=5"}, M::None, K::Usage, R::None, R::None, false, false},
    {"MissingOutputIsNoJob", {"i=a", "u=-16"}, M::Loudness, K::Usage, R::None, R::None, true, true},
    {"Folder", {"f=in", "o=out", "u=-16"}, M::Loudness, K::Folder, R::None, R::None, true, true},
    {"FolderMeasuresForItsSummary",
     {"f=in", "o=out", "b=5", "l=0.9"},
     M::Manual,
     K::Folder,
     R::None,
     R::Text,
     true,
     true},
    {"Album",
     {"f=in", "o=out", "a=-6", "m=-1", "g"},
     M::Automatic,
     K::Album,
     R::None,
     R::Text,
     true,
     true},
    {"ManualMakesNoAlbum",
     {"f=in", "o=out", "b=5", "l=0.9", "g"},
     M::Manual,
     K::Folder,
     R::None,
     R::Text,
     true,
     true},
    {"AnInputMakesAFolderASingleRun",
     {"f=in", "i=a", "o=b", "u=-16"},
     M::Loudness,
     K::Single,
     R::None,
     R::None,
     true,
     true},
    {"DryRunMeasuresForItsLines",
     {"i=a", "o=b", "b=5", "l=0.9", "n"},
     M::Manual,
     K::Single,
     R::None,
     R::Text,
     false,
     false},
    {"DryRunOfLoudnessMode",
     {"i=a", "o=b", "u=-16", "n"},
     M::Loudness,
     K::Single,
     R::None,
     R::None,
     true,
     true},
};

class CommandLine : public testing::TestWithParam<TCase> {};

} // namespace

TEST_P(CommandLine, IsReadOnceIntoOneValue) {
  const TCase& C = GetParam();
  const TCommand Command = Read(C.Args);
  EXPECT_EQ(Command.Mode, C.Mode);
  EXPECT_EQ(Command.Kind, C.Kind);
  EXPECT_EQ(Command.Report, C.Report);
  EXPECT_EQ(Command.JobReport, C.JobReport);
  EXPECT_EQ(Command.NewReading, C.NewReading);
  EXPECT_EQ(Command.Containers, C.Containers);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TCase>& I) { return I.param.Name; });

TEST(CommandFlags, AreWholeEntries) {
  const TCommand On = Read({"i=a", "o=b", "u=-16", "n", "y", "d"});
  EXPECT_TRUE(On.DryRun && On.Overwrite && On.DualMono);
  const TCommand Off = Read({"i=a", "o=b", "u=-16", "n=1", "y=1", "d=1"});
  EXPECT_FALSE(Off.DryRun || Off.Overwrite || Off.DualMono);
}
