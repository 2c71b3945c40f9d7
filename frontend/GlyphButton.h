// A push button that shows its glyph centred above its caption.
#pragma once

#include <QPushButton>

namespace ampwin {

class TGlyphButton : public QPushButton {
public:
  explicit TGlyphButton(QWidget* Parent) : QPushButton(Parent) {}

protected:
  void paintEvent(QPaintEvent* Event) override;
};

} // namespace ampwin
