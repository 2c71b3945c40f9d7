/*
 * Turns the curve's factors and the input's peak into decibel figures, and those figures into
 * report text. The arithmetic and the wording are separate: the line and JSON builders take gains
 * already computed, and both format through FormatFixed.
 */
#include "report/GainWords.h"

#include "Loudness.h"
#include "run/Figures.h"

#include <algorithm>
#include <cmath>

namespace ampliva {

double GainDb(float Boost, float Limit) {
  return AmplitudeToDb(static_cast<double>(Boost) * Limit);
}

double CurveDb(float Boost, double InputPeak) {
  const double X = static_cast<double>(Boost) * InputPeak;
  // Below 1e-4 tanh(x) equals x to double's precision: no bend to speak of.
  if (!std::isfinite(X) || !(X > 1e-4))
    return 0;
  // Boost 4 and peak 0.5 give X = 2: 2 / tanh(2) is about 2.075, so 6.34 dB. The clamp keeps
  // rounding from yielding a negative figure.
  return std::max(0.0, AmplitudeToDb(X / std::tanh(X)));
}

std::string SignedDb(double Value) {
  if (!std::isfinite(Value))
    return Value > 0 ? "inf" : "-inf";
  std::string Text = FormatFixed(Value, 0);
  // A value such as -0.004 rounds to "-0.00"; zero carries no sign.
  if (Text == "-0.00")
    Text = "0.00";
  return Text.front() == '-' || Text == "0.00" ? Text : "+" + Text;
}

std::string GainLine(double Gain, double Curve) {
  return "Gain: " + SignedDb(Gain) + " dB | curve: peaks lowered by " + FormatFixed(Curve, 0) +
         " dB\r\n";
}

std::string GainJson(double Gain, double Curve) {
  const auto Number = [](double Value) {
    // JSON has no literal for infinity or NaN.
    return std::isfinite(Value) ? FormatFixed(Value, 0) : std::string("null");
  };
  return ",\"gain_db\":" + Number(Gain) + ",\"curve_db\":" + Number(Curve);
}

} // namespace ampliva
