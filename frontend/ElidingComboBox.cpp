#include "ElidingComboBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace ampwin {

void TElidingComboBox::paintEvent(QPaintEvent*) {
  QStylePainter Painter(this);
  Painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox Option;
  initStyleOption(&Option);
  Painter.drawComplexControl(QStyle::CC_ComboBox, Option);
  const QRect TextRect =
      style()->subControlRect(QStyle::CC_ComboBox, &Option, QStyle::SC_ComboBoxEditField, this);
  Option.currentText =
      fontMetrics().elidedText(Option.currentText, Qt::ElideRight, TextRect.width());
  Painter.drawControl(QStyle::CE_ComboBoxLabel, Option);
}

} // namespace ampwin
