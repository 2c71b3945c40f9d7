// The passes of loudness mode's search: candidate outputs measured, nothing written.
#pragma once

#include "passes/Factors.h"
#include "run/RunState.h"

#include "Loudness.h"

#include <functional>
#include <memory>
#include <vector>

namespace ampliva {

// Makes the meter of one candidate's output.
using TMeterFactory = std::function<std::unique_ptr<TLoudnessMeter>()>;

// The whole output that each pair of factors would write, measured: every frame of the input,
// read as stored at its own offset (the file's position does not move), through the curve and the
// rounding to the output's sample type exactly as the boost pass writes it, into a meter of its
// own. The candidates are shared among S.Threads threads (0: UsableCores()), each reading the
// input once for all of its candidates. The output's format must be set. Raises what the boost pass
// would raise for the same frames, and "ended early" for an input that shrank.
std::vector<std::unique_ptr<TLoudnessMeter>> MeasureCandidates(const TRunState& S,
                                                               const std::vector<TFactors>& Factors,
                                                               const TMeterFactory& MakeMeter);

// The candidates measured at once: the processors this process may run on (at most 8).
unsigned UsableCores();

} // namespace ampliva
