// The factors of manual and automatic mode (GainSetup.h).
#include "passes/GainSetup.h"

#include "cli/CommandWords.h"
#include "cli/NumParam.h"

#include "CheckedMath.h"

namespace ampliva {

void ReadManualFactors(TRunState& S) {
  // The original command lines keep their original messages; the newer ones name the option.
  if (UsesNewOptions(S.ParamList)) {
    S.BoostFactor = ReadNamedParam(S.ParamList, 'b', 1, 10, "the boost factor", "");
    S.LimitFactor = ReadNamedParam(S.ParamList, 'l', 0.5f, 1, "the limit factor", "");
    return;
  }
  S.BoostFactor = ReadNumParam(S.ParamList, "B", 1, 10);
  S.LimitFactor = ReadNumParam(S.ParamList, "L", 0.5f, 1);
}

void ReadAutomaticTargets(TRunState& S) {
  if (UsesNewOptions(S.ParamList)) {
    S.TargetAvg = ReadNamedParam(S.ParamList, 'a', -12, -3, "the target average level", "dB");
    S.TargetMax = ReadNamedParam(S.ParamList, 'm', -3, 0, "the ceiling", "dB");
    return;
  }
  S.TargetAvg = ReadNumParam(S.ParamList, "A", -12, -3);
  S.TargetMax = ReadNumParam(S.ParamList, "M", -3, 0);
}

void CalibrateFrom(TRunState& S, float AvgLevel) {
  // DBToAmp gives the negative amplitude; every use negates it back. The curve then maps the
  // measured average half-range onto the target average and never exceeds the ceiling.
  S.LimitFactor = -DBToAmp(S.TargetMax);
  float R = StoreSingle(static_cast<long double>(-DBToAmp(S.TargetAvg)) / S.LimitFactor);
  R = ArTanH(R);
  const long double Measured = -DBToAmp(AvgLevel);
  if (Measured == 0)
    throw EZeroDivide(); // silent or constant input: no average to calibrate from
  S.BoostFactor = StoreSingle(R / Measured);
}

} // namespace ampliva
