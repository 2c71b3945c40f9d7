// Fixed-point figures of the progress and closing lines.
#include "Figures.h"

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
    const unsigned __int128 H = Hundredths(Magnitude);
    const auto Whole = static_cast<uint64_t>(H / 100);
    const auto Cents = static_cast<unsigned>(H % 100);
    char Buffer[40];
    std::snprintf(Buffer, sizeof Buffer, "%llu.%02u", static_cast<unsigned long long>(Whole),
                  Cents);
    Text += Buffer;
  }
  if (static_cast<int>(Text.size()) < Width)
    Text.insert(0, static_cast<std::size_t>(Width) - Text.size(), ' ');
  return Text;
}

} // namespace ampliva
