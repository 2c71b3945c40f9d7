// How the passes write their figures: fixed-point numbers and the elapsed time.
#pragma once

#include <chrono>
#include <string>

namespace ampliva {

// Value with exactly two decimals, rounded half away from zero as judged on the exact value,
// a minus sign for any negative value (-0.001 gives "-0.00"), padded on the left with spaces
// to Width characters; a longer text is written whole.
std::string FormatFixed(long double Value, int Width);

// The time-of-day part of Elapsed, rounded to whole milliseconds, as "hh:nn:ss.zzz".
std::string FormatElapsed(std::chrono::nanoseconds Elapsed);

} // namespace ampliva
