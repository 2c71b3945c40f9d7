// The TanHBlock kernel for each instruction set it is built for, under its own name: TanHBlock
// picks one at run time, and the tests compare every one this machine can run.
#pragma once

#include <cstddef>

namespace ampliva {

void TanHBlockAvx512(const float* Args, float* Results, std::size_t Count, float Boost,
                     float Limit);
void TanHBlockAvx2(const float* Args, float* Results, std::size_t Count, float Boost, float Limit);
void TanHBlockBaseline(const float* Args, float* Results, std::size_t Count, float Boost,
                       float Limit);

// Whether this processor has what each kernel is built for: AVX-512 F, VL, DQ and BW (the ymm
// registers above 15 that the kernel's single-precision half needs come with VL); AVX2 and FMA.
inline bool RunsAvx512Kernel() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
}
inline bool RunsAvx2Kernel() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

} // namespace ampliva
