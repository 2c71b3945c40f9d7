// The TanHBlock kernel for each instruction set it is built for, under its own name: TanHBlock
// picks one at run time, and the tests compare every one this machine can run.
#pragma once

#include <cstddef>

namespace ampliva {

void TanHBlockAvx512(const float* Args, float* Results, std::size_t Count, float Boost,
                     float Limit); // needs AVX-512F
void TanHBlockAvx2(const float* Args, float* Results, std::size_t Count, float Boost,
                   float Limit); // needs AVX2 and FMA
void TanHBlockBaseline(const float* Args, float* Results, std::size_t Count, float Boost,
                       float Limit);

} // namespace ampliva
