// The Auto page: the average and the maximum level that an automatic run calibrates to after a
// measuring pass, each field under its label.
#pragma once

#include "CommandLine.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace ampwin {

class TAutoPage : public QWidget {
public:
  explicit TAutoPage(QWidget* Parent);

  QLabel* AvgLabel;
  QLabel* MaxLabel;
  QLineEdit* AvgEdit;
  QLineEdit* MaxEdit;

  // The page's field texts, as typed.
  void Fill(TRunSettings& Settings) const;
};

} // namespace ampwin
