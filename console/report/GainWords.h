// A curve's factors in plain words: the gain it gives a quiet sample (B x L) in decibels, and how
// far the curve lowers the input's highest sample below where that gain alone would put it.
#pragma once

#include <string>

namespace ampliva {

// 20 log10(B x L): the gain of the curve's straight part, in dB.
double GainDb(float Boost, float Limit);
// 20 log10(B x P / tanh(B x P)) for the input's sample peak P (an amplitude): 0 where the curve
// is straight up to the peak or there is no peak, never negative.
double CurveDb(float Boost, double InputPeak);

// "Gain: +12.34 dB | curve: peaks lowered by 3.21 dB" and its line end.
std::string GainLine(double Gain, double Curve);
// The JSON members that follow the factors: ,"gain_db":12.34,"curve_db":3.21
std::string GainJson(double Gain, double Curve);
// A figure in dB with two decimals and its sign ("+12.34", "-3.00", "0.00").
std::string SignedDb(double Value);

} // namespace ampliva
