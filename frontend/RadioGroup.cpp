#include "RadioGroup.h"

#include <QGridLayout>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

namespace ampwin {

namespace {

// Where the title box lies: a little in from the group's left edge, its middle on the top border.
constexpr int TitleIndent = 12;
constexpr int TitleRise = 2;

} // namespace

TRadioGroup::TRadioGroup(int Items, int Columns, QWidget* Parent)
    : QGroupBox(Parent), Buttons_(new QButtonGroup(this)) {
  setFlat(false);
  auto* Layout = new QGridLayout(this);
  Layout->setContentsMargins(8, 4, 8, 4);
  Layout->setHorizontalSpacing(2);
  const int Rows = (Items + Columns - 1) / Columns;
  for (int Index = 0; Index < Items; ++Index) {
    auto* Button = new QRadioButton(this);
    Buttons_->addButton(Button, Index);
    Layout->addWidget(Button, Index % Rows, Index / Rows);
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

void TRadioGroup::SetTitleBox(QWidget* Box) {
  TitleBox_ = Box;
  Box->raise();
  PlaceTitleBox();
  updateGeometry();
}

QSize TRadioGroup::minimumSizeHint() const {
  QSize Size = QGroupBox::minimumSizeHint();
  if (TitleBox_)
    Size.setWidth(std::max(Size.width(), 2 * TitleIndent + TitleBox_->sizeHint().width()));
  return Size;
}

void TRadioGroup::moveEvent(QMoveEvent* Event) {
  QGroupBox::moveEvent(Event);
  PlaceTitleBox();
}

void TRadioGroup::resizeEvent(QResizeEvent* Event) {
  QGroupBox::resizeEvent(Event);
  PlaceTitleBox();
}

void TRadioGroup::PlaceTitleBox() {
  if (!TitleBox_)
    return;
  const QSize Size = TitleBox_->sizeHint();
  TitleBox_->setGeometry(x() + TitleIndent, y() - TitleRise,
                         std::min(Size.width(), width() - 2 * TitleIndent), Size.height());
}

} // namespace ampwin
