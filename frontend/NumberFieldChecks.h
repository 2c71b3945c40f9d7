// The number fields' grammar and range checks: the conversion of a field text, the range
// messages and the text of the standard error box.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>

namespace ampwin {

struct TConversion {
  double Value = 0;          // built from the digits read up to the first fault
  std::int32_t ErrorPos = 0; // 0 when the whole text fits, else the 1-based fault position
};

// Leading blanks, optional sign, digits with optional point and fraction, optional exponent,
// nothing after. The point is the decimal separator whatever the locale says.
TConversion ConvertNumberText(const QString& Text);

// Shortest general form with at most 15 significant digits, using DecimalPoint.
QString FormatG(double Value, QChar DecimalPoint);

struct TFieldRange {
  double Lower;
  double Upper;
  const char* Format; // two "%g", the lower then the upper bound
};

inline constexpr TFieldRange BoostEnterRange{1, 10, "Value not in range %g..%g"};
inline constexpr TFieldRange BoostRange{1, 10, "Value not in range [%g; %g]"};
inline constexpr TFieldRange LimitRange{0.5, 1, "Value not in range [%g; %g]"};
inline constexpr TFieldRange AvgRange{-12, -3, "Value not in range [%g; %g]"};
inline constexpr TFieldRange MaxRange{-3, 0, "Value not in range [%g; %g]"};
inline constexpr TFieldRange TargetRange{-40, -5, "Value not in range [%g; %g]"};
inline constexpr TFieldRange CeilingRange{-9, 0, "Value not in range [%g; %g]"};

QString RangeMessage(const TFieldRange& Range, QChar DecimalPoint);

// Converts Text into Conversion and raises ERangeError with the range message when the text is
// no number or lies outside the range (both bounds belong to it).
void CheckNumberText(const QString& Text, const TFieldRange& Range, QChar DecimalPoint,
                     TConversion& Conversion);

// The standard error box appends a full stop to a message ending in a character above ".".
QString ErrorBoxText(const QString& Message);

} // namespace ampwin
