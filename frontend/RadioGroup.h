// A captioned group of exclusive radio items laid out column by column, with one item index. The
// caption (setTitle) and the items' texts are set after construction.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>

namespace ampwin {

class TRadioGroup : public QGroupBox {
public:
  TRadioGroup(int Items, int Columns, QWidget* Parent);

  int ItemIndex() const { return Buttons_->checkedId(); } // -1 when no item is selected
  void SetItemIndex(int Index);
  QRadioButton* Item(int Index) const;
  QButtonGroup* Buttons() const { return Buttons_; }

protected:
  // The frame without its caption: the check box that lies across the top border stands as the
  // group's title, so the caption must not peek out beside it.
  void paintEvent(QPaintEvent* Event) override;

private:
  QButtonGroup* Buttons_;
};

} // namespace ampwin
