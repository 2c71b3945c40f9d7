#include "WaveErrors.h"
#include "cli/NumParam.h"

#include <gtest/gtest.h>

using namespace ampliva;

namespace {

struct Accepted {
  const char* Text;
  float Value;
};

TEST(NumberText, AcceptedTextsRoundToTheirSingle) {
  const Accepted Cases[] = {
      {"5", 5},           {"+5", 5},
      {" 5", 5},          {".5e1", 5},
      {"5.", 5},          {"1e1", 10},
      {"-2.5", -2.5},     {".", 0},
      {"E5", 0},          {"-0.5", -0.5f},
      {"0.3", 0.3f},      {"1E-5", 1e-5f},
      {"10.0000001", 10}, {"0.49999999", 0.5f},
      {"  -12", -12},     {"123456789012345678901234567890", 1.2345679e29f},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(static_cast<float>(ParseNumberText(C.Text)), C.Value) << C.Text;
}

struct Refused {
  const char* Text;
  const char* Message;
};

TEST(NumberText, RefusedTextsNameTheBreakingCharacter) {
  const Refused Cases[] = {
      {"0,9", "Invalid numeric format: \"0>,<9\""},
      {"5x", "Invalid numeric format: \"5>x<\""},
      {"=5", "Invalid numeric format: \">=<5\""},
      {"5 ", "Invalid numeric format: \"5> <\""},
      {"-", "Invalid numeric format: \"-><\""},
      {"", "Invalid numeric format: \"><\""},
      {"  ", "Invalid numeric format: \"  ><\""},
      {"1e", "Invalid numeric format: \"1e><\""},
      {"1e+", "Invalid numeric format: \"1e+><\""},
      {"1ex", "Invalid numeric format: \"1e>x<\""},
      {"1.2.3", "Invalid numeric format: \"1.2>.<3\""},
      {"1,000", "Invalid numeric format: \"1>,<000\""},
  };
  for (const auto& C : Cases) {
    try {
      ParseNumberText(C.Text);
      ADD_FAILURE() << "accepted: " << C.Text;
    } catch (const EConvertError& E) {
      EXPECT_EQ(E.Message(), C.Message) << C.Text;
    }
  }
}

TEST(ReadNumParam, BoundsAreInclusiveAndMessagesUseG) {
  TParamList Params;
  for (const char* Entry : {"b=11", "l=0.3", "a=-2.5", "m=0.00001", "x=-13", "y=1e39", "z=10"})
    Params.Add(Entry);
  const auto Message = [&](const char* Name, float Lo, float Hi) -> std::string {
    try {
      ReadNumParam(Params, Name, Lo, Hi);
    } catch (const Exception& E) {
      return E.Message();
    }
    return "accepted";
  };
  EXPECT_EQ(Message("B", 1, 10), "Value too big: 11 > 10");
  EXPECT_EQ(Message("L", 0.5f, 1), "Value too small: 0.300000011920929 < 0.5");
  EXPECT_EQ(Message("A", -12, -3), "Value too big: -2.5 > -3");
  EXPECT_EQ(Message("M", -3, 0), "Value too big: 9.99999974737875E-6 > 0");
  EXPECT_EQ(Message("X", -12, -3), "Value too small: -13 < -12");
  EXPECT_EQ(Message("Y", 1, 10), "Floating point overflow");
  EXPECT_EQ(Message("Z", 1, 10), "accepted");
}

TEST(FormatG, RendersPlainAndScientificForms) {
  const std::pair<float, const char*> Cases[] = {
      {0, "0"},
      {11, "11"},
      {-2.5f, "-2.5"},
      {0.3f, "0.300000011920929"},
      {0.00001f, "9.99999974737875E-6"},
      {0.0001f, "9.99999974737875E-5"}, // just below 1e-4 as a single
      {0.001f, "0.00100000004749745"},
      {1e15f, "999999986991104"},
      {1e16f, "1.00000002725642E16"},
      {123456, "123456"},
      {0.5f, "0.5"},
  };
  for (const auto& [Value, Text] : Cases)
    EXPECT_EQ(FormatG(Value, "."), Text) << Value;
  EXPECT_EQ(FormatG(0.3f, ","), "0,300000011920929");
}

} // namespace
