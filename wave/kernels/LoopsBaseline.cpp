// The loops of the baseline set (any x86-64): the portable loops alone.
#include "BlockLoops.h"
#include "KernelSets.h"

namespace ampliva::kernels {

namespace {

struct TNoPrefix {
  template <unsigned B>
  static std::size_t Extremes(const uint8_t*, std::size_t, int32_t&, int32_t&) {
    return 0;
  }
  template <unsigned B> static std::size_t Decode(const uint8_t*, float*, std::size_t) { return 0; }
  template <unsigned B> static std::size_t Encode(const float*, uint8_t*, std::size_t) { return 0; }
  template <unsigned B, unsigned OutB>
  static std::size_t Map(const uint8_t*, uint8_t*, std::size_t, const uint32_t*, uint32_t&,
                         uint32_t&) {
    return 0;
  }
  static std::size_t CodeTable(float*, std::size_t, const TCodeTable&, TOffTable, const void*) {
    return 0;
  }
};

} // namespace

TKernelSet BaselineLoops() {
  return LoopSet<TNoPrefix>("baseline");
}

} // namespace ampliva::kernels
