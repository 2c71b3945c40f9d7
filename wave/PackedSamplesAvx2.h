// AVX2 conversions of the common packed integer layouts: 16- and 24-bit samples whose significant
// bits fill the container, to floats and back. Each gives bit for bit what the portable loops of
// SampleConversion.cpp give, converts the longest prefix it can handle safely (whole groups of
// eight, never touching a byte beyond either buffer) and returns its length; the portable loops
// do the rest. Call them only where __builtin_cpu_supports("avx2").
#pragma once

#include <cstddef>
#include <cstdint>

namespace ampliva::detail {

std::size_t DecodeFilledAvx2(unsigned BytesPerSample, const uint8_t* Src, float* Dst,
                             std::size_t Count);
// Values must all lie in [-1, 1).
std::size_t EncodeFilledAvx2(unsigned BytesPerSample, const float* Src, uint8_t* Dst,
                             std::size_t Count);

} // namespace ampliva::detail
