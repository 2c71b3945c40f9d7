// The %g rendering of the range messages.
#include "NumParam.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace ampliva {

std::string LocaleDecimalSeparator() {
  const std::lconv* Conv = std::localeconv();
  if (Conv == nullptr || Conv->decimal_point == nullptr || *Conv->decimal_point == '\0')
    return ".";
  return Conv->decimal_point;
}

std::string FormatG(float Value, std::string_view Separator) {
  if (Value == 0)
    return "0";
  // 15 significant digits of the exactly widened value, correctly rounded by the C library.
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%.14e", static_cast<double>(Value));
  std::string Digits;
  const char* P = Buffer;
  for (; *P != '\0' && *P != 'e'; ++P)
    if (*P >= '0' && *P <= '9')
      Digits += *P;
  const int SciExponent = (*P == 'e') ? std::atoi(P + 1) : 0;
  while (Digits.size() > 1 && Digits.back() == '0')
    Digits.pop_back();

  // Value = 0.d1d2d3... x 10^E
  const int E = SciExponent + 1;
  std::string Out = Value < 0 ? "-" : "";
  if (E >= -3 && E <= 15) {
    if (E <= 0) {
      Out += "0";
      Out += Separator;
      Out.append(static_cast<std::size_t>(-E), '0');
      Out += Digits;
    } else {
      const auto Whole = static_cast<std::size_t>(E);
      if (Digits.size() <= Whole) {
        Out += Digits;
        Out.append(Whole - Digits.size(), '0');
      } else {
        Out += Digits.substr(0, Whole);
        Out += Separator;
        Out += Digits.substr(Whole);
      }
    }
  } else {
    Out += Digits[0];
    if (Digits.size() > 1) {
      Out += Separator;
      Out += Digits.substr(1);
    }
    Out += 'E';
    Out += std::to_string(E - 1);
  }
  return Out;
}

} // namespace ampliva
