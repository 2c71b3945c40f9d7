// The number grammar of the options.
#include "NumParam.h"
#include "WaveErrors.h"

#include <algorithm>
#include <cmath>

namespace ampliva {

namespace {

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}

// P is the 1-based position of the first character that breaks the grammar, or the length
// plus 1 when the text ends where more is required.
[[noreturn]] void RaiseAt(std::string_view Text, std::size_t P) {
  const std::size_t I = P - 1;
  std::string Message = "Invalid numeric format: \"";
  Message += Text.substr(0, std::min(I, Text.size()));
  Message += '>';
  if (I < Text.size()) {
    Message += Text[I];
    Message += '<';
    Message += Text.substr(I + 1);
  } else {
    Message += '<';
  }
  Message += '"';
  throw EConvertError(Message);
}

} // namespace

long double ParseNumberText(std::string_view Text) {
  const std::size_t N = Text.size();
  std::size_t I = 0;
  while (I < N && Text[I] == ' ')
    ++I;
  bool Negative = false;
  if (I < N && (Text[I] == '+' || Text[I] == '-'))
    Negative = Text[I++] == '-';
  if (I == N)
    RaiseAt(Text, N + 1);

  // The mantissa digits accumulate as one number; the fraction digits shift the exponent.
  long double Mantissa = 0;
  long Exponent = 0;
  while (I < N && IsDigit(Text[I]))
    Mantissa = Mantissa * 10 + (Text[I++] - '0');
  if (I < N && Text[I] == '.') {
    ++I;
    while (I < N && IsDigit(Text[I])) {
      Mantissa = Mantissa * 10 + (Text[I++] - '0');
      --Exponent;
    }
  }
  if (I < N && (Text[I] == 'E' || Text[I] == 'e')) {
    ++I;
    bool NegativeExp = false;
    if (I < N && (Text[I] == '+' || Text[I] == '-'))
      NegativeExp = Text[I++] == '-';
    if (I == N)
      RaiseAt(Text, N + 1);
    if (!IsDigit(Text[I]))
      RaiseAt(Text, I + 1);
    // Exponents far beyond the extended range saturate; they over- or underflow anyway.
    long Written = 0;
    while (I < N && IsDigit(Text[I])) {
      if (Written < 1000000)
        Written = Written * 10 + (Text[I] - '0');
      ++I;
    }
    Exponent += NegativeExp ? -Written : Written;
  }
  if (I < N)
    RaiseAt(Text, I + 1);

  long double Value = 0;
  if (Mantissa != 0) {
    // A negative power is applied as a division by the exact-as-possible positive power.
    Value = Exponent >= 0 ? Mantissa * std::pow(10.0L, static_cast<long double>(Exponent))
                          : Mantissa / std::pow(10.0L, static_cast<long double>(-Exponent));
  }
  return Negative ? -Value : Value;
}

} // namespace ampliva
