// Numeric options (NumParam.h): the number grammar, the %g rendering of the range messages, and
// the reading of one option.
#include "cli/NumParam.h"

#include "WaveErrors.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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

float ReadNumParam(const TParamList& Params, std::string_view Name, float Lower, float Upper) {
  const long double Number = ParseNumberText(Params.Value(Name));
  const auto X = static_cast<float>(Number);
  if (std::isinf(X))
    throw EOverflow();
  // The bounds are compared as singles, so a text that rounds onto a bound is accepted.
  const std::string Sep = LocaleDecimalSeparator();
  if (X < Lower)
    throw ERangeError("Value too small: " + FormatG(X, Sep) + " < " + FormatG(Lower, Sep));
  if (X > Upper)
    throw ERangeError("Value too big: " + FormatG(X, Sep) + " > " + FormatG(Upper, Sep));
  return X;
}

} // namespace ampliva
