// Level functions. Each takes one float, works in long double (the x87 80-bit type:
// 64-bit mantissa, round to nearest) and rounds to float once, at the return. Failures are
// detected on the operands or results and raised as the arithmetic guards of WaveErrors.h.
#include "WaveEngine.h"

#include <cfloat>
#include <cmath>

namespace ampliva {

static_assert(LDBL_MANT_DIG == 64, "the level functions need the 80-bit extended type");

// AmpToDB(x) = 20 x log10(|x|). Zero of either sign gives -2147483648.0, the stand-in for minus
// infinity. NaN is an invalid operation. (+-infinity gives +infinity: no failure is defined.)
float AmpToDB(float X) {
  if (std::isnan(X))
    throw EInvalidOp();
  if (X == 0.0f)
    return -2147483648.0f;
  long double A = std::fabs(static_cast<long double>(X));
  return static_cast<float>(20.0L * log10l(A));
}

// DBToAmp(x) = -(10^(x / 20)); x / 20 formed in long double, the power in long double (exactly 1
// for x = 0), negated, rounded to float. A power below the extended range is 0 (result -0.0, no
// failure); a result beyond the float range is "Floating point overflow". NaN is an invalid
// operation.
float DBToAmp(float X) {
  if (std::isnan(X))
    throw EInvalidOp();
  long double Exponent = static_cast<long double>(X) / 20.0L;
  long double Power = powl(10.0L, Exponent);
  float Result = static_cast<float>(-Power);
  if (std::isinf(Result))
    throw EOverflow();
  return Result;
}

// TanH(x) = 1 - 2 / (e^(2x) + 1), evaluated as written. For large positive x the exponential may
// become +infinity in long double; the quotient is then 0 and the result 1.0 with no failure. For
// |x| below about 2.7e-20, e^(2x) rounds to 1 and the result is exactly 0 (required). An infinite
// or NaN argument is an invalid operation.
float TanH(float X) {
  if (!std::isfinite(X))
    throw EInvalidOp();
  long double E = expl(2.0L * static_cast<long double>(X));
  return static_cast<float>(1.0L - 2.0L / (E + 1.0L));
}

// ArTanH(x) = 0.5 x ln((1 + x) / (1 - x)): the quotient first, then its logarithm, then the
// halving. x = 1 divides by zero and x = -1 takes ln(0): both "Floating point division by zero".
// |x| > 1 makes the quotient negative (or NaN for infinities), and NaN itself: invalid operation.
float ArTanH(float X) {
  if (std::isnan(X))
    throw EInvalidOp();
  long double XL = X;
  long double Denominator = 1.0L - XL;
  if (Denominator == 0.0L)
    throw EZeroDivide();
  long double Quotient = (1.0L + XL) / Denominator;
  if (std::isnan(Quotient) || Quotient < 0.0L)
    throw EInvalidOp();
  if (Quotient == 0.0L)
    throw EZeroDivide();
  return static_cast<float>(0.5L * logl(Quotient));
}

} // namespace ampliva
