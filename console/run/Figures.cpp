// Fixed-point figures of the progress and closing lines.
#include "run/Figures.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ampliva {

namespace {

// |Value| x 100 rounded half away from zero, exactly: the long double is M x 2^S with a 64-bit
// M, so 100 x M fits in 128 bits and the remainder decides the rounding without any error.
unsigned __int128 Hundredths(long double Magnitude) {
  if (Magnitude == 0)
    return 0;
  int E = 0;
  const long double F = std::frexp(Magnitude, &E); // Magnitude = F x 2^E, 0.5 <= F < 1
  const auto M = static_cast<uint64_t>(std::ldexp(F, 64));
  const int Shift = 64 - E; // Magnitude = M / 2^Shift
  const unsigned __int128 Scaled = static_cast<unsigned __int128>(M) * 100;
  if (Shift <= 0)
    return Scaled << -Shift; // only for magnitudes below 2^57 (see caller)
  if (Shift >= 100)
    return 0; // far below one two-hundredth
  const unsigned __int128 Quotient = Scaled >> Shift;
  const unsigned __int128 Remainder = Scaled - (Quotient << Shift);
  const unsigned __int128 Half = static_cast<unsigned __int128>(1) << (Shift - 1);
  return Remainder >= Half ? Quotient + 1 : Quotient;
}

} // namespace

std::string FormatFixed(long double Value, int Width) {
  std::string Text = std::signbit(Value) && Value != 0 ? "-" : "";
  const long double Magnitude = std::fabs(Value);
  if (std::isnan(Value)) {
    Text = "Nan";
  } else if (std::isinf(Value)) {
    Text += "Inf";
  } else if (Magnitude >= 0x1p57L) {
    // Such magnitudes are integers: their exact digits, and no fraction.
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.0Lf.00", Magnitude);
    Text += Buffer;
  } else {
    // Below 2^57 the hundredths stay below 2^64. The digits by hand: the progress line of every
    // block writes five such figures.
    auto H = static_cast<uint64_t>(Hundredths(Magnitude));
    char Buffer[24];
    char* const End = Buffer + sizeof Buffer;
    char* P = End;
    *--P = static_cast<char>('0' + H % 10);
    *--P = static_cast<char>('0' + H / 10 % 10);
    *--P = '.';
    H /= 100;
    do {
      *--P = static_cast<char>('0' + H % 10);
      H /= 10;
    } while (H != 0);
    Text.append(P, End);
  }
  if (static_cast<int>(Text.size()) < Width)
    Text.insert(0, static_cast<std::size_t>(Width) - Text.size(), ' ');
  return Text;
}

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
