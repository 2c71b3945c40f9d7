#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ampwin {

namespace {

// A loudspeaker with two sound arcs, scaled to Size.
QPixmap Speaker(int Size) {
  QPixmap Pixmap(Size, Size);
  Pixmap.fill(Qt::transparent);
  QPainter Painter(&Pixmap);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.scale(Size / 16.0, Size / 16.0);
  QPainterPath Body;
  Body.moveTo(1, 6);
  Body.lineTo(4, 6);
  Body.lineTo(8, 2);
  Body.lineTo(8, 14);
  Body.lineTo(4, 10);
  Body.lineTo(1, 10);
  Body.closeSubpath();
  Painter.setPen(QPen(Qt::black, 0.8));
  Painter.setBrush(QColor(0, 0, 160));
  Painter.drawPath(Body);
  Painter.setBrush(Qt::NoBrush);
  Painter.setPen(QPen(QColor(200, 0, 0), 1.4));
  Painter.drawArc(QRectF(6, 4.5, 5, 7), -60 * 16, 120 * 16);
  Painter.drawArc(QRectF(6, 2, 9, 12), -60 * 16, 120 * 16);
  return Pixmap;
}

// A green "play" triangle on a darker outline.
QPixmap PlayTriangle(int Size) {
  QPixmap Pixmap(Size, Size);
  Pixmap.fill(Qt::transparent);
  QPainter Painter(&Pixmap);
  Painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath Triangle;
  Triangle.moveTo(Size * 0.2, Size * 0.1);
  Triangle.lineTo(Size * 0.9, Size * 0.5);
  Triangle.lineTo(Size * 0.2, Size * 0.9);
  Triangle.closeSubpath();
  Painter.setPen(QPen(QColor(0, 96, 0), 1));
  Painter.setBrush(QColor(0, 176, 0));
  Painter.drawPath(Triangle);
  return Pixmap;
}

} // namespace

QIcon WindowIcon() {
  QIcon Icon;
  Icon.addPixmap(Speaker(16));
  Icon.addPixmap(Speaker(32));
  return Icon;
}

QIcon GoGlyph() {
  return QIcon(PlayTriangle(20));
}

} // namespace ampwin
