#include "Announce.h"

#include "NumberFieldChecks.h"

#include <QWidget>

namespace ampwin {

void Announce(QWidget* Control, const QString& Name, const QString& Description) {
  Control->setAccessibleName(Name);
  if (!Description.isEmpty())
    Control->setAccessibleDescription(Description);
}

QString ShownCaption(const QString& Caption) {
  return QString(Caption).remove(QLatin1Char('&')).simplified();
}

QString RangeText(const TFieldRange& Range) {
  return QStringLiteral("from %1 to %2")
      .arg(FormatG(Range.Lower, u'.'), FormatG(Range.Upper, u'.'));
}

} // namespace ampwin
