#include "Driver.h"
#include "ParamList.h"

#include <gtest/gtest.h>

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

TEST(UsageText, HasEighteenLinesWithTheProgramName) {
  const std::string Text = UsageText("ampcon");
  EXPECT_EQ(Text.rfind("Syntax: ampcon [[/|-]param[=value] [...]]\r\n", 0), 0u);
  std::size_t Lines = 0;
  for (std::size_t P = Text.find("\r\n"); P != std::string::npos; P = Text.find("\r\n", P + 2))
    ++Lines;
  EXPECT_EQ(Lines, 18u);
}
