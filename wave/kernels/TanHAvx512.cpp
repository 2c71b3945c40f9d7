// The TanH kernel of the AVX-512 set (built with -mavx512f -mavx512vl -mavx512dq -mavx512bw).
#include "KernelSets.h"
#include "TanHKernel.h"

#include <immintrin.h>

namespace ampliva::kernels {

namespace {

// The sixteen table entries in two registers, picked by one two-register permute.
struct TLookup {
  [[gnu::always_inline]] static void Get(const VLong& J, VDouble& Entry) {
    constexpr VDouble Low = {TwoToTheSixteenths[0], TwoToTheSixteenths[1], TwoToTheSixteenths[2],
                             TwoToTheSixteenths[3], TwoToTheSixteenths[4], TwoToTheSixteenths[5],
                             TwoToTheSixteenths[6], TwoToTheSixteenths[7]};
    constexpr VDouble High = {TwoToTheSixteenths[8],  TwoToTheSixteenths[9],
                              TwoToTheSixteenths[10], TwoToTheSixteenths[11],
                              TwoToTheSixteenths[12], TwoToTheSixteenths[13],
                              TwoToTheSixteenths[14], TwoToTheSixteenths[15]};
    Entry = std::bit_cast<VDouble>(_mm512_permutex2var_pd(
        std::bit_cast<__m512d>(Low), std::bit_cast<__m512i>(J), std::bit_cast<__m512d>(High)));
  }
};

} // namespace

void TanHBlockAvx512(const float* Args, float* Results, std::size_t Count, float Boost,
                     float Limit) {
  Kernel<TLookup>(Args, Results, Count, Boost, Limit);
}

} // namespace ampliva::kernels
