// A captioned group of exclusive radio items laid out column by column, with one item index. The
// caption (setTitle) and the items' texts are set after construction.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QPointer>
#include <QRadioButton>

namespace ampwin {

class TRadioGroup : public QGroupBox {
public:
  TRadioGroup(int Items, int Columns, QWidget* Parent);

  int ItemIndex() const { return Buttons_->checkedId(); } // -1 when no item is selected
  void SetItemIndex(int Index);
  QRadioButton* Item(int Index) const;
  QButtonGroup* Buttons() const { return Buttons_; }

  // Box, a sibling of the group, stands as its title: it lies across the group's top border,
  // covering the caption, drawn on top, and follows the group wherever the layout puts it. The
  // group is at least as wide as the box needs.
  void SetTitleBox(QWidget* Box);
  QSize minimumSizeHint() const override;

protected:
  // The frame without its caption, so that the caption does not peek out beside the title box.
  void paintEvent(QPaintEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  void PlaceTitleBox();

  QButtonGroup* Buttons_;
  QPointer<QWidget> TitleBox_;
};

} // namespace ampwin
