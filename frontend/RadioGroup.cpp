#include "RadioGroup.h"

#include <QStyleOptionGroupBox>
#include <QStylePainter>

namespace ampwin {

TRadioGroup::TRadioGroup(int Items, int Columns, QWidget* Parent)
    : QGroupBox(Parent), Buttons_(new QButtonGroup(this)) {
  setFlat(false);
  const int Rows = (Items + Columns - 1) / Columns;
  const int Left = 8;
  const int Top = 18;
  for (int Index = 0; Index < Items; ++Index) {
    auto* Button = new QRadioButton(this);
    Buttons_->addButton(Button, Index);
    const int Column = Index / Rows;
    const int Row = Index % Rows;
    Button->setGeometry(Left + Column * 88, Top + Row * 26, 86, 17);
  }
}

void TRadioGroup::paintEvent(QPaintEvent*) {
  QStylePainter Painter(this);
  QStyleOptionGroupBox Option;
  initStyleOption(&Option);
  Option.text.clear();
  Option.subControls &= ~QStyle::SC_GroupBoxLabel;
  Painter.drawComplexControl(QStyle::CC_GroupBox, Option);
}

void TRadioGroup::SetItemIndex(int Index) {
  if (QAbstractButton* Button = Buttons_->button(Index))
    Button->setChecked(true);
}

QRadioButton* TRadioGroup::Item(int Index) const {
  return static_cast<QRadioButton*>(Buttons_->button(Index));
}

} // namespace ampwin
