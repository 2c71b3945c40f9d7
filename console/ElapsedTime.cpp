#include "Figures.h"

#include <cstdio>

namespace ampliva {

std::string FormatElapsed(std::chrono::nanoseconds Elapsed) {
  const long long Nanos = Elapsed.count() < 0 ? 0 : Elapsed.count();
  const long long Millis = (Nanos + 500000) / 1000000;
  const long long DayMillis = Millis % (24LL * 3600 * 1000); // whole days are dropped
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%02lld:%02lld:%02lld.%03lld", DayMillis / 3600000,
                DayMillis / 60000 % 60, DayMillis / 1000 % 60, DayMillis % 1000);
  return Buffer;
}

} // namespace ampliva
