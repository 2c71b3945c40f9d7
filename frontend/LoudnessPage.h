// The Loudness page: a preset list above the target loudness and the true-peak ceiling, each
// field with its unit beside it, and three check boxes: folders instead of files on both sides,
// an album (one curve for the whole folder), and the loudness report.
//
// A preset fills both fields. Typing in either field switches the list to Custom, whatever the
// numbers typed; choosing Custom keeps the values the fields show, whether typed or filled by
// the preset chosen before. So Custom always means "the fields as they are", and a preset always
// means "its own two numbers".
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
  QCheckBox* FolderCheckBox;
  QCheckBox* AlbumCheckBox; // enabled only while FolderCheckBox is ticked
  QCheckBox* ReportCheckBox;

  // The page's field texts as typed, and its check boxes.
  void Fill(TRunSettings& Settings) const;

  // Event handlers; Sender is the control that raised the event and is not used.
  void PresetComboBoxChange(QObject* Sender);
  void LoudnessEditChange(QObject* Sender);
  void FolderCheckBoxClick(QObject* Sender);
};

} // namespace ampwin
