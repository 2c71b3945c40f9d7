#include "GlyphButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace ampwin {

void TGlyphButton::paintEvent(QPaintEvent*) {
  QStylePainter Painter(this);
  QStyleOptionButton Option;
  initStyleOption(&Option);
  Option.text.clear();
  Option.icon = QIcon();
  Painter.drawControl(QStyle::CE_PushButton, Option);

  const QSize Glyph = iconSize();
  const QFontMetrics Metrics(font());
  const int Gap = 4;
  const int Height = Glyph.height() + Gap + Metrics.height();
  const int Top = (height() - Height) / 2;
  const QIcon::Mode Mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  Painter.drawPixmap((width() - Glyph.width()) / 2, Top, icon().pixmap(Glyph, Mode));
  const QRect TextRect(0, Top + Glyph.height() + Gap, width(), Metrics.height());
  Painter.drawItemText(TextRect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                       text(), QPalette::ButtonText);
}

} // namespace ampwin
