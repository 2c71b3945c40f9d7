// The front end's window: the paths of one console run with the run's check boxes, the page
// control with one page per mode, the output type, Go and the command preview. The pages hold
// their own controls; the window reads them into the command line, runs the number fields'
// checks and starts the run. It remembers its paths, the preset and the page between starts.
#pragma once

#include "AutoPage.h"
#include "CommandLine.h"
#include "LoudnessPage.h"
#include "ManualPage.h"
#include "RadioGroup.h"
#include "Seams.h"

#include <QWidget>
#include <cstdint>

class QCheckBox;
class QFileDialog;
class QFrame;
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
  QCheckBox* FolderCheckBox;    // folders instead of files on both sides, in every mode
  QCheckBox* AlbumCheckBox;     // enabled only for a folder run in automatic or loudness mode
  QCheckBox* ReportCheckBox;    // the loudness report, in every mode
  QCheckBox* OverwriteCheckBox; // existing outputs replaced without asking
  QPushButton* GoBitBtn;
  QFileDialog* OpenDialog;
  QFileDialog* SaveDialog;
  QFileDialog* InputFolderDialog; // the browse buttons' dialogs for a folder run
  QFileDialog* OutputFolderDialog;
  QPlainTextEdit* CmdLineMemo;
  QFrame* Bevel;
  QFrame* Panel1;
  QTabWidget* SelectPageControl;
  TManualPage* ManualTabSheet;
  TAutoPage* AutoTabSheet;
  TLoudnessPage* LoudnessTabSheet;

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
  void RunKindChange(QObject* Sender);
  void SelectPageControlChange(QObject* Sender);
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
  void GoBitBtnClick(QObject* Sender);
  void ContainerComboBoxChange(QObject* Sender);

private:
  void BuildControls();
  void LayOutControls();
  void AnnounceControls();
  void SetTabOrder();
  void RestoreSettings(); // StoredSettings.cpp, with StoreSettings
  void StoreSettings();
  void AnnouncePaths(bool Folders);
  void ShowOutputContainer();
  void InstallFieldChecks(); // FormFieldChecks.cpp, with the checks themselves

  QString ConsolePath() const;
  TRunSettings Settings(const QString& Path) const;
  void Browse(QFileDialog& Dialog, QLineEdit& Edit);
  void CheckField(QLineEdit& Field, QWidget& Page, double& Value, const TFieldRange& Range);
  void ShowException(const std::exception& Error);

  TSeams Seams_;
  TFocusMoveFilter* FocusFilter_;
  // The field whose text the error box was last shown for, so that the box comes once for a bad
  // text, not at each further attempt to leave the field with it; cleared when the text changes.
  const QLineEdit* RefusedField_ = nullptr;
  bool RefusalShown_ = false;
};

// The text of the box shown when the console program is missing.
QString MissingProgramText(const QString& Path);

} // namespace ampwin
