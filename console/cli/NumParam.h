// Numeric options: the number grammar, rounding to single, the inclusive bounds, and the %g
// rendering of the range messages.
#pragma once

#include "cli/ParamList.h"

#include <string>
#include <string_view>

namespace ampliva {

// Reads Text by the number grammar: leading spaces, an optional sign, digits with an optional
// "." and fraction, an optional exponent, nothing after. The point is always ".". Returns the
// value in extended precision; raises EConvertError "Invalid numeric format: \"a>b<c\"" with
// the offending character between ">" and "<".
long double ParseNumberText(std::string_view Text);

// The value of a single, widened exactly and rounded to at most 15 significant digits, in plain
// notation for 0.0001 <= |x| < 1e15 and scientific ("9.99999974737875E-6") otherwise, with
// Separator as the decimal separator.
std::string FormatG(float Value, std::string_view Separator);

// The decimal separator of the user's locale (as set by setlocale at start).
std::string LocaleDecimalSeparator();

// Looks up option Name, converts it, rounds it to single and checks Lower <= X <= Upper.
// Raises EConvertError, EOverflow ("Floating point overflow") or ERangeError
// ("Value too small: %g < %g" / "Value too big: %g > %g").
float ReadNumParam(const TParamList& Params, std::string_view Name, float Lower, float Upper);

} // namespace ampliva
