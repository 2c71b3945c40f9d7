// The pieces of the kernel sets, each defined in the file built for its instruction set, for the
// selector (KernelSelect.cpp) to put together.
#pragma once

#include "Kernels.h"

namespace ampliva::kernels {

TKernelSet BaselineLoops(); // LoopsBaseline.cpp
TKernelSet Avx2Loops();     // LoopsAvx2.cpp
TKernelSet Avx512Loops();   // LoopsAvx512.cpp

void TanHBlockBaseline(const float* Args, float* Results, std::size_t Count, float Boost,
                       float Limit); // TanHBaseline.cpp
void TanHBlockAvx2(const float* Args, float* Results, std::size_t Count, float Boost,
                   float Limit); // TanHAvx2.cpp
void TanHBlockAvx512(const float* Args, float* Results, std::size_t Count, float Boost,
                     float Limit); // TanHAvx512.cpp

void CurveBlockBaseline(const float* Args, float* Results, std::size_t Count, float Boost,
                        float Limit, float& Min, float& Max); // TanHBaseline.cpp
void CurveBlockAvx2(const float* Args, float* Results, std::size_t Count, float Boost, float Limit,
                    float& Min, float& Max); // TanHAvx2.cpp
void CurveBlockAvx512(const float* Args, float* Results, std::size_t Count, float Boost,
                      float Limit, float& Min, float& Max); // TanHAvx512.cpp

void KWeightLanesBaseline(const float* X, std::size_t Stride, std::size_t Lanes, std::size_t WarmUp,
                          const uint32_t* Parts, std::size_t Count, const double* Filter,
                          double* Sums); // WeightingBaseline.cpp
void KWeightLanesAvx2(const float* X, std::size_t Stride, std::size_t Lanes, std::size_t WarmUp,
                      const uint32_t* Parts, std::size_t Count, const double* Filter,
                      double* Sums); // WeightingAvx2.cpp
void KWeightLanesAvx512(const float* X, std::size_t Stride, std::size_t Lanes, std::size_t WarmUp,
                        const uint32_t* Parts, std::size_t Count, const double* Filter,
                        double* Sums); // WeightingAvx512.cpp

} // namespace ampliva::kernels
