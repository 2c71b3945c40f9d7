// Checked integer arithmetic for the size products and sums of the data model. A result that
// leaves its type raises the guard of that type instead of wrapping.
#pragma once

#include "WaveErrors.h"

#include <cmath>
#include <cstdint>

namespace ampliva {

template <typename T> T CheckedMul(T A, T B) {
  T Result;
  if (__builtin_mul_overflow(A, B, &Result))
    throw EIntOverflow();
  return Result;
}

template <typename T> T CheckedAdd(T A, T B) {
  T Result;
  if (__builtin_add_overflow(A, B, &Result))
    throw EIntOverflow();
  return Result;
}

// Narrowing to a field: a value that does not fit raises "Range check error".
template <typename To, typename From> To CheckedNarrow(From Value) {
  To Result;
  if (__builtin_add_overflow(Value, From{0}, &Result))
    throw ERangeCheck();
  return Result;
}

template <typename T> T CheckedDiv(T A, T B) {
  if (B == 0)
    throw EDivByZero();
  return A / B;
}

// Rounds an extended-precision result to the single it is stored as: an overflow raises
// "Floating point overflow", an invalid result "Invalid floating point operation"; an underflow
// silently gives zero or a denormal.
inline float StoreSingle(long double Value) {
  if (std::isnan(Value))
    throw EInvalidOp();
  const auto Stored = static_cast<float>(Value);
  if (std::isinf(Stored))
    throw EOverflow();
  return Stored;
}

} // namespace ampliva
