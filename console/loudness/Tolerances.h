// How near loudness mode and the report hold their figures: every tolerance and margin in one
// place.
#pragma once

namespace ampliva {

// The search puts the true peak this far below the ceiling, for meters whose interpolators read a
// little higher than ours; an output is kept with its peak at least KeptMarginDb below it.
inline constexpr double CeilingMarginDb = 0.1;
inline constexpr double KeptMarginDb = 0.05;
// An output further off its target than ToleranceLu fails the run; the search aims within AimLu
// where it can.
inline constexpr double ToleranceLu = 0.05;
inline constexpr double AimLu = 0.02;

// A lossy output is checked as decoded: it may miss its target by LossyToleranceLu, a correction
// aims LossyMarginDb under the ceiling, and LossyRounds encodings are tried before the run fails.
inline constexpr double LossyToleranceLu = 0.1;
inline constexpr double LossyMarginDb = 0.05;
inline constexpr unsigned LossyRounds = 6;

// How far a loudness that an input's bext chunk claims may lie from the measured one before the
// report shows it: the chunk's own resolution and more.
inline constexpr double BextToleranceDb = 0.1;

} // namespace ampliva
