// Runs the number fields' enter and exit checks before the event that would move the focus is
// delivered, and swallows that event when a check refuses: the focus move is abandoned and the
// click or key has no other effect. Qt cannot veto a focus change once it has begun.
#pragma once

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <vector>

class QWidget;

namespace ampwin {

struct TCheckedField {
  QWidget* Field;
  std::function<void()> Enter; // raise to refuse the field's entry
  std::function<void()> Exit;  // raise to refuse leaving the field
};

class TFocusMoveFilter : public QObject {
public:
  TFocusMoveFilter(QWidget& Window, std::vector<TCheckedField> Fields,
                   std::function<void(const std::exception&)> ShowError);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QWidget* MoveTarget(QObject* Watched, QEvent* Event) const;
  bool ChecksPass(QWidget* Target);
  const TCheckedField* Checked(const QWidget* Widget) const;

  QPointer<QWidget> Window_;
  std::vector<TCheckedField> Fields_;
  std::function<void(const std::exception&)> ShowError_;
};

} // namespace ampwin
