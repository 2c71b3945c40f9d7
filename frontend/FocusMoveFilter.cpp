#include "FocusMoveFilter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

namespace ampwin {

namespace {

QWidget* ResolveProxy(QWidget* Widget) {
  while (Widget && Widget->focusProxy())
    Widget = Widget->focusProxy();
  return Widget;
}

bool Accepts(QWidget* Widget, Qt::FocusPolicy Policy) {
  QWidget* Proxy = ResolveProxy(Widget);
  return Widget->isEnabled() && (Widget->focusPolicy() & Policy) == Policy &&
         (Proxy->focusPolicy() & Policy) == Policy;
}

// The widget a click at Widget gives the focus to, found the way the toolkit does: the first
// widget up the parent chain that takes the focus by click.
QWidget* ClickFocusTarget(QWidget* Widget) {
  for (; Widget; Widget = Widget->parentWidget()) {
    if (Accepts(Widget, Qt::ClickFocus))
      return ResolveProxy(Widget);
    if (Widget->isWindow())
      break;
  }
  return nullptr;
}

// The widget Tab (Forward) or Backtab moves the focus to from Current.
QWidget* TabTarget(QWidget* Current, bool Forward) {
  QWidget* Window = Current->window();
  for (QWidget* Next = Current;;) {
    Next = Forward ? Next->nextInFocusChain() : Next->previousInFocusChain();
    if (!Next || Next == Current)
      return nullptr;
    if (Next->window() == Window && Next->isVisible() && !Next->focusProxy() &&
        Accepts(Next, Qt::TabFocus))
      return Next;
  }
}

} // namespace

TFocusMoveFilter::TFocusMoveFilter(QWidget& Window, std::vector<TCheckedField> Fields,
                                   std::function<void(const std::exception&)> ShowError)
    : QObject(&Window), Window_(&Window), Fields_(std::move(Fields)),
      ShowError_(std::move(ShowError)) {}

const TCheckedField* TFocusMoveFilter::Checked(const QWidget* Widget) const {
  for (const TCheckedField& Field : Fields_)
    if (Field.Field == Widget)
      return &Field;
  return nullptr;
}

QWidget* TFocusMoveFilter::MoveTarget(QObject* Watched, QEvent* Event) const {
  switch (Event->type()) {
  case QEvent::MouseButtonPress: {
    // Caught where the window receives it, before the toolkit hands out the click focus.
    auto* Window = qobject_cast<QWindow*>(Watched);
    if (!Window || Window != Window_->windowHandle())
      return nullptr;
    const QPoint Pos = static_cast<QMouseEvent*>(Event)->position().toPoint();
    QWidget* Hit = Window_->childAt(Pos);
    return ClickFocusTarget(Hit ? Hit : Window_.data());
  }
  case QEvent::KeyPress: {
    auto* Widget = qobject_cast<QWidget*>(Watched);
    const auto* Key = static_cast<QKeyEvent*>(Event);
    if (!Widget || Widget != Window_->focusWidget() ||
        (Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
      return nullptr;
    if (Key->key() == Qt::Key_Backtab ||
        (Key->key() == Qt::Key_Tab && (Key->modifiers() & Qt::ShiftModifier)))
      return TabTarget(Widget, false);
    if (Key->key() == Qt::Key_Tab)
      return TabTarget(Widget, true);
    return nullptr;
  }
  case QEvent::Shortcut: {
    auto* Widget = qobject_cast<QWidget*>(Watched);
    if (!Widget || Widget->window() != Window_)
      return nullptr;
    return ResolveProxy(Widget);
  }
  default:
    return nullptr;
  }
}

bool TFocusMoveFilter::ChecksPass(QWidget* Target) {
  QWidget* Current = Window_->focusWidget();
  if (Target == Current)
    return true;
  try {
    if (const TCheckedField* Leaving = Checked(Current))
      Leaving->Exit();
    if (const TCheckedField* Entering = Checked(Target))
      Entering->Enter();
  } catch (const std::exception& Error) {
    ShowError_(Error);
    return false;
  }
  return true;
}

bool TFocusMoveFilter::eventFilter(QObject* Watched, QEvent* Event) {
  if (!Window_)
    return false;
  // A push button's accelerator clicks it without taking the focus, so the focused field is
  // never left and its exit check would not run: the button's handler would get a refused text.
  // The accelerator therefore runs the checks a click on the button runs, and clicks only when
  // they pass; the focus stays where it is, as after any accelerator.
  if (Event->type() == QEvent::Shortcut) {
    auto* Button = qobject_cast<QPushButton*>(Watched);
    if (Button && Button->window() == Window_) {
      if (ChecksPass(Button))
        Button->click();
      return true;
    }
  }
  QWidget* Target = MoveTarget(Watched, Event);
  if (!Target)
    return false;
  if (!ChecksPass(Target))
    return true;
  if (Event->type() == QEvent::Shortcut)
    Target->setFocus(Qt::ShortcutFocusReason);
  return false;
}

} // namespace ampwin
