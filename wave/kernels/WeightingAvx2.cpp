// The K-weighting loop of the avx2 set.
#include "KernelSets.h"
#include "WeightingLoop.h"

namespace ampliva::kernels {

void KWeightAvx2(const float* Samples, std::size_t Frames, unsigned Channels, const double* Filter,
                 double* States, double* Sums) {
  KWeight(Samples, Frames, Channels, Filter, States, Sums);
}

} // namespace ampliva::kernels
