// The one run-time choice of processor-specific code: the best kernel set this processor runs.
#include "KernelSets.h"

namespace ampliva::kernels {

namespace {

// What each set's files are built for: AVX2 and FMA; AVX-512 F, VL, DQ and BW (the ymm
// registers above 15 that the TanH kernel's single-precision half needs come with VL).
bool RunsAvx2() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
bool RunsAvx512() {
  return RunsAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
}

TKernelSet WithTanH(TKernelSet Set, const char* Name,
                    void (*TanHBlock)(const float*, float*, std::size_t, float, float),
                    void (*CurveBlock)(const float*, float*, std::size_t, float, float, float&,
                                       float&)) {
  Set.Name = Name;
  Set.TanHBlock = TanHBlock;
  Set.CurveBlock = CurveBlock;
  return Set;
}

TKernelSet WithWeighting(TKernelSet Set, decltype(TKernelSet::KWeightLanes) KWeightLanes) {
  Set.KWeightLanes = KWeightLanes;
  return Set;
}

const TKernelSet& Baseline() {
  static const TKernelSet Set =
      WithWeighting(WithTanH(BaselineLoops(), "baseline", TanHBlockBaseline, CurveBlockBaseline),
                    KWeightLanesBaseline);
  return Set;
}
const TKernelSet& Avx2() {
  static const TKernelSet Set =
      WithWeighting(WithTanH(Avx2Loops(), "avx2", TanHBlockAvx2, CurveBlockAvx2), KWeightLanesAvx2);
  return Set;
}
const TKernelSet& Avx512() {
  static const TKernelSet Set = WithWeighting(
      WithTanH(Avx512Loops(), "avx512", TanHBlockAvx512, CurveBlockAvx512), KWeightLanesAvx512);
  return Set;
}

} // namespace

const TKernelSet& Kernels() {
  static const TKernelSet& Chosen = RunsAvx512() ? Avx512() : RunsAvx2() ? Avx2() : Baseline();
  return Chosen;
}

std::vector<const TKernelSet*> RunnableKernelSets() {
  std::vector<const TKernelSet*> Sets{&Baseline()};
  if (RunsAvx2())
    Sets.push_back(&Avx2());
  if (RunsAvx512())
    Sets.push_back(&Avx512());
  return Sets;
}

} // namespace ampliva::kernels
