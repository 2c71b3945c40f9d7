// A push button that shows its glyph centred above its caption.
#pragma once

#include <QPushButton>

namespace ampwin {

class TGlyphButton : public QPushButton {
public:
  TGlyphButton(const QString& Caption, QWidget* Parent) : QPushButton(Caption, Parent) {}

protected:
  void paintEvent(QPaintEvent* Event) override;
};

} // namespace ampwin
