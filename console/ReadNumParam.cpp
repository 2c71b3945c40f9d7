#include "NumParam.h"
#include "WaveErrors.h"

#include <cmath>

namespace ampliva {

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
