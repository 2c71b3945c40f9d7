// The Manual page: the boost and the limit factor of a one-pass manual run, each field under
// its label.
#pragma once

#include "CommandLine.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace ampwin {

class TManualPage : public QWidget {
public:
  explicit TManualPage(QWidget* Parent);

  QLabel* BoostLabel;
  QLabel* LimitLabel;
  QLineEdit* BoostEdit;
  QLineEdit* LimitEdit;

  // The page's field texts, as typed.
  void Fill(TRunSettings& Settings) const;
};

} // namespace ampwin
