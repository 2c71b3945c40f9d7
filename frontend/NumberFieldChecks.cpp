#include "NumberFieldChecks.h"

#include "FrontErrors.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace ampwin {

namespace {

bool IsDigit(QChar C) {
  return C >= QLatin1Char('0') && C <= QLatin1Char('9');
}

// Reads digits from Pos on and returns them.
QString Digits(const QString& Text, qsizetype& Pos) {
  const qsizetype Start = Pos;
  while (Pos < Text.size() && IsDigit(Text[Pos]))
    ++Pos;
  return Text.mid(Start, Pos - Start);
}

// A "C" numeric locale for the duration of one conversion, so that the user's decimal
// separator never takes part.
class TCLocale {
public:
  TCLocale() : Locale_(newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr))) {}
  ~TCLocale() {
    if (Locale_)
      freelocale(Locale_);
  }
  TCLocale(const TCLocale&) = delete;
  TCLocale& operator=(const TCLocale&) = delete;
  locale_t Get() const { return Locale_; }

private:
  locale_t Locale_;
};

double ToDouble(const QString& Normalised) {
  const TCLocale Locale;
  const QByteArray Bytes = Normalised.toLatin1();
  return strtod_l(Bytes.constData(), nullptr, Locale.Get());
}

} // namespace

TConversion ConvertNumberText(const QString& Text) {
  const qsizetype Length = Text.size();
  qsizetype Pos = 0;
  while (Pos < Length && Text[Pos] == QLatin1Char(' '))
    ++Pos;
  bool Negative = false;
  if (Pos < Length && (Text[Pos] == QLatin1Char('+') || Text[Pos] == QLatin1Char('-'))) {
    Negative = Text[Pos] == QLatin1Char('-');
    ++Pos;
  }
  TConversion Result;
  if (Pos == Length) {
    Result.ErrorPos = static_cast<std::int32_t>(Length + 1);
    return Result;
  }

  const QString Whole = Digits(Text, Pos);
  QString Fraction;
  if (Pos < Length && Text[Pos] == QLatin1Char('.')) {
    ++Pos;
    Fraction = Digits(Text, Pos);
  }
  QString Exponent;
  if (Pos < Length && (Text[Pos] == QLatin1Char('e') || Text[Pos] == QLatin1Char('E'))) {
    qsizetype ExpPos = Pos + 1;
    QString Sign;
    if (ExpPos < Length && (Text[ExpPos] == QLatin1Char('+') || Text[ExpPos] == QLatin1Char('-')))
      Sign = Text[ExpPos++];
    const QString ExpDigits = Digits(Text, ExpPos);
    if (ExpDigits.isEmpty())
      Result.ErrorPos = static_cast<std::int32_t>(ExpPos + 1); // Length + 1 when the text ended
    else {
      Exponent = QLatin1Char('e') + Sign + ExpDigits;
      Pos = ExpPos;
    }
  }
  if (Result.ErrorPos == 0 && Pos < Length)
    Result.ErrorPos = static_cast<std::int32_t>(Pos + 1);

  // A lone point has no digits and reads as 0.
  const QString Normalised = (Negative ? QStringLiteral("-") : QString()) +
                             (Whole.isEmpty() ? QStringLiteral("0") : Whole) + QLatin1Char('.') +
                             (Fraction.isEmpty() ? QStringLiteral("0") : Fraction) + Exponent;
  Result.Value = ToDouble(Normalised);
  return Result;
}

QString FormatG(double Value, QChar DecimalPoint) {
  QString Text = QString::number(Value, 'g', 15);
  Text.replace(QLatin1Char('.'), DecimalPoint);
  return Text;
}

QString RangeMessage(const TFieldRange& Range, QChar DecimalPoint) {
  QString Message = QLatin1String(Range.Format);
  const QString Mark = QStringLiteral("%g");
  Message.replace(Message.indexOf(Mark), Mark.size(), FormatG(Range.Lower, DecimalPoint));
  Message.replace(Message.indexOf(Mark), Mark.size(), FormatG(Range.Upper, DecimalPoint));
  return Message;
}

void CheckNumberText(const QString& Text, const TFieldRange& Range, QChar DecimalPoint,
                     TConversion& Conversion) {
  Conversion = ConvertNumberText(Text);
  if (Conversion.ErrorPos > 0 || Conversion.Value < Range.Lower || Conversion.Value > Range.Upper)
    throw ERangeError(RangeMessage(Range, DecimalPoint));
}

QString ErrorBoxText(const QString& Message) {
  if (!Message.isEmpty() && Message.back().unicode() > u'.')
    return Message + QLatin1Char('.');
  return Message;
}

} // namespace ampwin
