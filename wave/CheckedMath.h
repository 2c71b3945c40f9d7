// Checked integer arithmetic for the size products and sums of the data model. A result that
// leaves its type raises the guard of that type instead of wrapping.
#pragma once

#include "WaveErrors.h"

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

} // namespace ampliva
