#include "run/Figures.h"

#include <gtest/gtest.h>

using namespace ampliva;

TEST(FormatFixed, TwoDecimalsHalfAwayFromZeroJudgedOnTheExactValue) {
  const std::tuple<long double, int, const char*> Cases[] = {
      {5, 6, "  5.00"},
      {100, 6, "100.00"},
      {-12.0412f, 8, "  -12.04"},
      {-6.0206f, 8, "   -6.02"},
      {-0.001f, 8, "   -0.00"}, // a negative value keeps its sign at zero
      {0, 8, "    0.00"},
      {0.125f, 0, "0.13"}, // exact tie: away from zero
      {-0.125f, 0, "-0.13"},
      {2.675f, 0, "2.67"},                   // the single lies below the tie
      {0.005L, 0, "0.00"},                   // long double 0.005 lies just below the tie
      {-2147483648.0f, 8, "-2147483648.00"}, // the field grows
      {33.333333333333333333L, 6, " 33.33"},
      {99.995f, 6, "100.00"},
      {0x1p56L + 0.25L, 0, "72057594037927936.25"}, // the widest figures written digit by digit
      {0x1p57L - 0.5L, 0, "144115188075855871.50"},
  };
  for (const auto& [Value, Width, Text] : Cases)
    EXPECT_EQ(FormatFixed(Value, Width), Text) << static_cast<double>(Value);
}

TEST(FormatElapsed, ShowsTheTimeOfDayPartInMilliseconds) {
  using namespace std::chrono;
  EXPECT_EQ(FormatElapsed(nanoseconds(0)), "00:00:00.000");
  EXPECT_EQ(FormatElapsed(nanoseconds(1'499'999)), "00:00:00.001");
  EXPECT_EQ(FormatElapsed(nanoseconds(1'500'000)), "00:00:00.002");
  EXPECT_EQ(FormatElapsed(hours(25) + minutes(2) + seconds(3) + milliseconds(4)), "01:02:03.004");
}
