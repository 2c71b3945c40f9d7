// A list box whose closed box shows the chosen caption cut short with an ellipsis when it is
// wider than the box; the open list shows every caption whole.
#pragma once

#include <QComboBox>

namespace ampwin {

class TElidingComboBox : public QComboBox {
public:
  explicit TElidingComboBox(QWidget* Parent) : QComboBox(Parent) {}

protected:
  void paintEvent(QPaintEvent* Event) override;
};

} // namespace ampwin
