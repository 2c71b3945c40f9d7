// Level functions: the worked values bit for bit, the edge cases and the failures.
#include "WaveEngine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

using namespace ampliva;

namespace {

// The float nearest to a decimal text (worked values are written as decimals).
float Nearest(const char* Text) {
  // Parsing straight to float rounds the decimal once; going by way of double could round twice
  // and miss the expected bits.
  return std::strtof(Text, nullptr);
}
// Comparing bits tells -0.0 from 0.0, which == treats as equal.
uint32_t Bits(float V) {
  return std::bit_cast<uint32_t>(V);
}

// The expected value stays as text, so a failure prints the decimal as written and Nearest turns
// it into a float only for the comparison.
struct WorkedValue {
  const char* Name;
  float (*Function)(float);
  float Argument;
  const char* Result;
};

// AmpToDB works on the magnitude, so -0.5 gives the same level as 0.5, and a zero of either sign
// gives -2147483648 instead of minus infinity. DBToAmp returns the amplitude negated: -20 dB gives
// -0.1, and that lowest level comes back as -0.0.
const WorkedValue WorkedValues[] = {
    {"AmpToDB", AmpToDB, 1.0f, "0.0"},
    {"AmpToDB", AmpToDB, 0.5f, "-6.0205998"},
    {"AmpToDB", AmpToDB, 0.25f, "-12.0411997"},
    {"AmpToDB", AmpToDB, 0.1f, "-20.0"},
    {"AmpToDB", AmpToDB, 0.0f, "-2147483648.0"},
    {"AmpToDB", AmpToDB, -0.0f, "-2147483648.0"},
    {"AmpToDB", AmpToDB, -0.5f, "-6.0205998"},
    {"DBToAmp", DBToAmp, 0.0f, "-1.0"},
    {"DBToAmp", DBToAmp, -6.0f, "-0.50118721"},
    {"DBToAmp", DBToAmp, -3.0f, "-0.70794576"},
    {"DBToAmp", DBToAmp, -20.0f, "-0.1"},
    {"DBToAmp", DBToAmp, -2147483648.0f, "-0.0"},
    {"TanH", TanH, 0.5f, "0.46211717"},
    {"TanH", TanH, 1.0f, "0.76159418"},
    {"TanH", TanH, -1.0f, "-0.76159418"},
    {"TanH", TanH, 0.0f, "0.0"},
    {"TanH", TanH, 20.0f, "1.0"},
    {"TanH", TanH, 6000.0f, "1.0"},
    {"TanH", TanH, -6000.0f, "-1.0"},
    {"TanH", TanH, 1e-25f, "0.0"},
    {"TanH", TanH, -1e-25f, "0.0"},
    {"TanH", TanH, std::numeric_limits<float>::max(), "1.0"},
    {"TanH", TanH, -std::numeric_limits<float>::max(), "-1.0"},
    {"ArTanH", ArTanH, 0.5f, "0.54930615"},
    {"ArTanH", ArTanH, 0.0f, "0.0"},
    {"ArTanH", ArTanH, -0.5f, "-0.54930615"},
};

TEST(Levels, WorkedValuesBitForBit) {
  for (const WorkedValue& W : WorkedValues) {
    float Got = W.Function(W.Argument);
    EXPECT_EQ(Bits(Got), Bits(Nearest(W.Result)))
        << W.Name << "(" << W.Argument << ") = " << Got << ", expected " << W.Result;
  }
}

TEST(Levels, AmpToDBSigns) {
  EXPECT_EQ(Bits(AmpToDB(1.0f)), 0u); // positive zero
  EXPECT_EQ(Bits(AmpToDB(-0.5f)), Bits(AmpToDB(0.5f)));
  float JustBelowOne = std::nextafter(1.0f, 0.0f);
  // One float below 1 is 1 - 2^-24, about -5.2e-7 dB: the level must stay negative and not round
  // to zero.
  EXPECT_LT(AmpToDB(JustBelowOne), 0.0f);
  EXPECT_GT(AmpToDB(JustBelowOne), -1e-5f);
}

TEST(Levels, DBToAmpInvertsAmpToDB) {
  // Within the rounding of the level to float (half its ulp, times ln(10) / 20 in relative
  // amplitude) and of the amplitude to float.
  for (float A = 1.0f; A > 1e-6f; A *= 0.8137f) {
    float Level = AmpToDB(A);
    // For a level near -20 dB the ulp is 2^-19, so half of it times ln(10) / 20 is about 1.1e-7;
    // with 2^-23 added, the relative tolerance is about 2.3e-7.
    float HalfUlp = (std::nextafter(std::fabs(Level), INFINITY) - std::fabs(Level)) / 2;
    double Relative = HalfUlp * std::log(10.0) / 20 + 0x1p-23;
    // The sign is flipped because DBToAmp returns a negated amplitude.
    float Back = -DBToAmp(Level);
    EXPECT_NEAR(Back, A, A * Relative) << A;
  }
  EXPECT_EQ(Bits(DBToAmp(-1e9f)), Bits(-0.0f)); // below the extended range: -0.0, no failure
}

TEST(Levels, ArTanHInvertsTanH) {
  for (float X = -3.0f; X <= 3.0f; X += 0.0625f) {
    // Steps of 1/16 are exact in binary, so X lands on 0 itself, where a tolerance proportional to
    // X would be zero. The table covers that argument.
    if (X == 0.0f)
      continue;
    float Back = ArTanH(TanH(X));
    EXPECT_NEAR(Back, X, std::fabs(X) * 3e-6f) << X;
  }
}

TEST(Levels, TanHGivesExactZeroForTinyArguments) {
  EXPECT_EQ(TanH(1e-20f), 0.0f);
  EXPECT_EQ(TanH(-2e-20f), 0.0f);
  // With the line above, this brackets the cutoff: 2e-20 in magnitude still gives zero, 1e-18 no
  // longer does.
  EXPECT_NE(TanH(1e-18f), 0.0f);
  EXPECT_EQ(TanH(std::numeric_limits<float>::denorm_min()), 0.0f);
}

// The handler for E must come first, since the std::exception one would otherwise take the
// expected class as well.
template <typename E> void ExpectRaise(float (*F)(float), float X, const char* Message) {
  try {
    F(X);
    ADD_FAILURE() << "no failure for " << X;
  } catch (const E& Error) {
    EXPECT_STREQ(Error.what(), Message) << X;
  } catch (const std::exception& Error) {
    ADD_FAILURE() << "wrong class for " << X << ": " << Error.what();
  }
}

TEST(Levels, Failures) {
  const float Inf = std::numeric_limits<float>::infinity();
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const char* ZeroDivide = "Floating point division by zero";
  const char* Invalid = "Invalid floating point operation";
  ExpectRaise<EZeroDivide>(ArTanH, 1.0f, ZeroDivide);
  ExpectRaise<EZeroDivide>(ArTanH, -1.0f, ZeroDivide);
  ExpectRaise<EInvalidOp>(ArTanH, 1.5f, Invalid);
  // The literal rounds to -1 - 2^-23, the first float beyond the pole, so the error changes from
  // division by zero to invalid operation right there.
  ExpectRaise<EInvalidOp>(ArTanH, -1.0000001f, Invalid);
  ExpectRaise<EInvalidOp>(ArTanH, Inf, Invalid);
  ExpectRaise<EInvalidOp>(ArTanH, -Inf, Invalid);
  ExpectRaise<EInvalidOp>(ArTanH, NaN, Invalid);
  // The largest float, about 3.403e38, lies at about 770.64 dB, so 770.7 overflows and 770.6 does
  // not.
  ExpectRaise<EOverflow>(DBToAmp, 770.7f, "Floating point overflow");
  ExpectRaise<EOverflow>(DBToAmp, Inf, "Floating point overflow");
  ExpectRaise<EInvalidOp>(DBToAmp, NaN, Invalid);
  ExpectRaise<EInvalidOp>(AmpToDB, NaN, Invalid);
  // Infinity is refused, although the largest finite float gives 1.0.
  ExpectRaise<EInvalidOp>(TanH, Inf, Invalid);
  ExpectRaise<EInvalidOp>(TanH, -Inf, Invalid);
  ExpectRaise<EInvalidOp>(TanH, NaN, Invalid);
  // The largest level that still fits a float.
  EXPECT_LT(DBToAmp(770.6f), -3.0e38f);
}

} // namespace
