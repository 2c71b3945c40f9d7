// A control made with its object name, by which the window's tests find it.
#pragma once

#include <QLatin1String>
#include <QWidget>

namespace ampwin {

template <typename T> T* NamedControl(QWidget* Parent, const char* Name) {
  auto* Control = new T(Parent);
  Control->setObjectName(QLatin1String(Name));
  return Control;
}

} // namespace ampwin
