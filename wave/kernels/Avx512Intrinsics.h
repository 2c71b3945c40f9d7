// The intrinsics of the AVX-512 set, for its files only (built with -mavx512f -mavx512vl
// -mavx512dq -mavx512bw).
#pragma once

// GCC 12 warns inside its own AVX-512 intrinsics, whose undefined pass-through operands it takes
// for uninitialised variables (GCC bug 105593, fixed in GCC 13).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
