#include "ChildProcess.h"
#include "WaveBytes.h"
#include "WaveErrors.h"
#include "cli/ParamList.h"
#include "cli/PathForm.h"
#include "cli/UsageText.h"

#include "WalkedOpen.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace ampliva;

TEST(ParamList, FirstSortedEntrySuppliesTheValue) {
  TParamList P;
  for (const char* E : {"b=5", "b=3", "i=b.wav", "I=a.wav", "in=x.wav", "o=a=b.wav", "y=1", "yes"})
    P.Add(E);
  EXPECT_EQ(P.Value("B"), "3");
  EXPECT_EQ(P.Value("i"), "a.wav");
  EXPECT_EQ(P.Value("o"), "a=b.wav");
  EXPECT_EQ(P.Value("t"), "");
  EXPECT_FALSE(P.Flag("y")); // y=1 and yes do not set the flag
  P.Add("Y");
  EXPECT_TRUE(P.Flag("y"));
}

TEST(ParamList, EqualEntriesPutTheNewestFirst) {
  TParamList P;
  P.Add("i=A.wav");
  P.Add("i=a.wav");
  EXPECT_EQ(P.Value("i"), "a.wav");
  EXPECT_EQ(P.Entries(), (std::vector<std::string>{"i=a.wav", "i=A.wav"}));
}

TEST(ParamList, DigitsSortBeforeLettersIgnoringCase) {
  TParamList P;
  for (const char* E : {"b=a", "B=9", "b=10", "b=Z"})
    P.Add(E);
  EXPECT_EQ(P.Entries(), (std::vector<std::string>{"b=10", "B=9", "b=a", "b=Z"}));
}

TEST(AbsolutePath, ResolvesLexically) {
  const std::tuple<const char*, const char*, const char*> Cases[] = {
      {"a.wav", "/home/u", "/home/u/a.wav"},
      {"./x/../b.wav", "/home/u", "/home/u/b.wav"},
      {"../../../c.wav", "/home/u", "/c.wav"},
      {"/abs//d.wav", "/home/u", "/abs/d.wav"},
      {"dir with blanks/e.wav", "/", "/dir with blanks/e.wav"},
  };
  for (const auto& [Path, Cwd, Expected] : Cases)
    EXPECT_EQ(AbsolutePath(Path, Cwd), Expected) << Path;
}

// After a symbolic link, ".." means the parent of the link's target, as for the shell and every
// other program; every other path keeps its textual form.
TEST(AbsolutePath, DotDotAfterALinkGoesWhereTheSystemGoes) {
  wavebytes::TempDir Dir;
  const std::string Base = std::filesystem::canonical(Dir.Path());
  std::filesystem::create_directories(Base + "/data/a/sub");
  std::filesystem::create_directories(Base + "/plain");
  wavebytes::WriteFile(Base + "/data/a/file.wav", {});
  std::filesystem::create_directory_symlink(Base + "/data/a", Base + "/link");
  std::filesystem::create_symlink(Base + "/data/a/file.wav", Base + "/filelink");
  std::filesystem::create_directory_symlink("../data/a", Base + "/plain/rel");
  const std::pair<const char*, std::string> Cases[] = {
      {"link/../x.wav", "/data/x.wav"},
      {"link/sub/../x.wav", "/data/a/x.wav"},
      {"link/..", "/data"},
      {"link/./sub/../../x.wav", "/data/x.wav"},
      {"plain/rel/../x.wav", "/data/x.wav"}, // a relative link, met after a real folder
      {"filelink/../x.wav", "/data/a/x.wav"},
      // Unresolvable after a link: ".." is left for the system's lookup.
      {"link/missing/../x.wav", "/link/missing/../x.wav"},
      // No link before "..": as text, as before.
      {"plain/../x.wav", "/x.wav"},
      {"missing/../x.wav", "/x.wav"},
      {"link/x.wav", "/link/x.wav"},
      {"link/sub/./x.wav", "/link/sub/x.wav"},
  };
  for (const auto& [Path, Expected] : Cases) {
    EXPECT_EQ(AbsolutePath(Path, Base), Base + Expected) << Path;
    EXPECT_EQ(AbsolutePath(Base + "/" + Path, "/elsewhere"), Base + Expected) << Path;
  }
}

// A FIFO in place of the input is refused at once: nothing waits for a writer that never comes.
TEST(OpenToRead, RefusesAFifoWithoutWaitingForAWriter) {
  wavebytes::TempDir Dir;
  const std::string Fifo = Dir / "in.wav";
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  const ampliva::test::ChildResult R = ampliva::test::RunInChild(
      [&] {
        ::alarm(5); // a wait for a writer ends the child by SIGALRM
        const TWalkedOpen Open = OpenToRead(Fifo);
        return !Open.File.IsOpen() && Open.Found && S_ISFIFO(Open.Stat.st_mode) ? 0 : 1;
      },
      "");
  EXPECT_EQ(R.ExitCode, 0);
  // A regular file opens, blocking as usual; a missing one gives a closed handle.
  wavebytes::WriteFile(Dir / "plain.wav", {1, 2});
  const TWalkedOpen Plain = OpenToRead(Dir / "plain.wav");
  ASSERT_TRUE(Plain.File.IsOpen());
  EXPECT_EQ(::fcntl(Plain.File.Fd(), F_GETFL) & O_NONBLOCK, 0);
  const TWalkedOpen Missing = OpenToRead(Dir / "missing.wav");
  EXPECT_FALSE(Missing.File.IsOpen());
  EXPECT_EQ(Missing.Error, ENOENT);
}

TEST(UsageText, HasThirtyTwoLinesWithTheProgramName) {
  const std::string Text = UsageText("ampcon");
  EXPECT_EQ(Text.rfind("Syntax: ampcon [[/|-]param[=value] [...]]\r\n", 0), 0u);
  std::size_t Lines = 0;
  for (std::size_t P = Text.find("\r\n"); P != std::string::npos; P = Text.find("\r\n", P + 2))
    ++Lines;
  EXPECT_EQ(Lines, 32u);
}
