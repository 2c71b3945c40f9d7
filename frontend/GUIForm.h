// The front end's window: the settings of one console run, the command preview and Go.
#pragma once

#include "CommandLine.h"
#include "RadioGroup.h"
#include "Seams.h"

#include <QWidget>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace ampwin {

struct TFieldRange;
class TFocusMoveFilter;

class TGUIForm : public QWidget {
public:
  explicit TGUIForm(TSeams Seams, QWidget* Parent = nullptr);

  // Controls and components, owned by the window.
  QPushButton* InputButton;
  QPushButton* OutputButton;
  QLineEdit* InputEdit;
  QLineEdit* OutputEdit;
  TRadioGroup* TypeRadioGroup;
  QCheckBox* TypeCheckBox;
  QPushButton* GoBitBtn;
  QFileDialog* OpenDialog;
  QFileDialog* SaveDialog;
  QPlainTextEdit* CmdLineMemo;
  QFrame* Bevel;
  QFrame* Panel1;
  QTabWidget* SelectPageControl;
  QWidget* ManualTabSheet;
  QLabel* BoostLabel;
  QLabel* LimitLabel;
  QLineEdit* BoostEdit;
  QLineEdit* LimitEdit;
  QWidget* AutoTabSheet;
  QLabel* AvgLabel;
  QLabel* MaxLabel;
  QLineEdit* AvgEdit;
  QLineEdit* MaxEdit;
  QWidget* LoudnessTabSheet;
  QComboBox* PresetComboBox;
  QLineEdit* TargetEdit;
  QLineEdit* CeilingEdit;
  QLabel* TargetLabel;
  QLabel* CeilingLabel;

  // The number state of the field checks.
  double BoostValue = 0;
  double LimitValue = 0;
  double AvgValue = 0;
  double MaxValue = 0;
  double TargetValue = 0;
  double CeilingValue = 0;
  std::int32_t ConvErrorPos = 0;

  // Event handlers; Sender is the control that raised the event and is not used.
  void TypeCheckBoxClick(QObject* Sender);
  void InputButtonClick(QObject* Sender);
  void OutputButtonClick(QObject* Sender);
  void UpdateMemo(QObject* Sender);
  void BoostEditEnter(QObject* Sender);
  void BoostEditExit(QObject* Sender);
  void LimitEditEnter(QObject* Sender);
  void LimitEditExit(QObject* Sender);
  void AvgEditEnter(QObject* Sender);
  void AvgEditExit(QObject* Sender);
  void MaxEditEnter(QObject* Sender);
  void MaxEditExit(QObject* Sender);
  void TargetEditEnter(QObject* Sender);
  void TargetEditExit(QObject* Sender);
  void CeilingEditEnter(QObject* Sender);
  void CeilingEditExit(QObject* Sender);
  void PresetComboBoxChange(QObject* Sender);
  void LoudnessEditChange(QObject* Sender);
  void GoBitBtnClick(QObject* Sender);

private:
  // The constructor's three parts: every control with its place and state, then the texts it
  // shows and announces, then the tab order, the field checks and the events.
  void BuildControls();
  void SetTexts();
  void ConnectControls();

  QString ConsolePath() const;
  TRunSettings Settings(const QString& Path) const;
  void Browse(QFileDialog& Dialog, QLineEdit& Edit);
  void CheckField(QLineEdit& Field, QWidget& Page, double& Value, const TFieldRange& Range);
  void ShowException(const std::exception& Error);

  TSeams Seams_;
  TFocusMoveFilter* FocusFilter_;
};

// The text of the box shown when the console program is missing.
QString MissingProgramText(const QString& Path);

} // namespace ampwin
