// The Loudness page: a preset list above the target loudness and the true-peak ceiling, each
// field with its unit beside it. The run's check boxes (folders, album, report) are the
// window's, since every mode has them.
//
// A preset fills both fields. Typing in either field switches the list to Custom, whatever the
// numbers typed; choosing Custom keeps the values the fields show, whether typed or filled by
// the preset chosen before. So Custom always means "the fields as they are", and a preset always
// means "its own two numbers".
//
// Below them, the output's container, which the window turns into the ending of the output's
// name, and the dual mono box.
#pragma once

#include "CommandLine.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace ampwin {

class TLoudnessPage : public QWidget {
public:
  explicit TLoudnessPage(QWidget* Parent);

  QComboBox* PresetComboBox;
  QLineEdit* TargetEdit;
  QLabel* TargetLabel;
  QLineEdit* CeilingEdit;
  QLabel* CeilingLabel;
  QLabel* ContainerLabel;
  QComboBox* ContainerComboBox; // OutputContainers, in their order
  QCheckBox* DualMonoCheckBox;

  // The page's field texts as typed, and its box.
  void Fill(TRunSettings& Settings) const;

  // Event handlers; Sender is the control that raised the event and is not used.
  void PresetComboBoxChange(QObject* Sender);
  void LoudnessEditChange(QObject* Sender);
};

} // namespace ampwin
