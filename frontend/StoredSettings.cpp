// What the window keeps between starts, in the user's configuration: the two paths with the
// folder box that says what they name, the loudness preset (with the fields' texts for Custom)
// and the page last used, by its caption without the accelerator. Written at each change, so
// that nothing depends on how the window ends.
#include "GUIForm.h"

#include "Announce.h"
#include "LoudnessPresets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>

namespace ampwin {

namespace {

const QString InputKey = QStringLiteral("input");
const QString OutputKey = QStringLiteral("output");
const QString FoldersKey = QStringLiteral("folders");
const QString PresetKey = QStringLiteral("preset");
const QString TargetKey = QStringLiteral("target");
const QString CeilingKey = QStringLiteral("ceiling");
const QString PageKey = QStringLiteral("page");

} // namespace

void TGUIForm::RestoreSettings() {
  QSettings& Stored = Seams_.Settings;
  InputEdit->setText(Stored.value(InputKey).toString());
  OutputEdit->setText(Stored.value(OutputKey).toString());
  FolderCheckBox->setChecked(Stored.value(FoldersKey, false).toBool());

  // A preset is kept by its caption, so that a list grown or reordered later still finds it;
  // Custom brings back the texts it kept.
  const int Preset = LoudnessTabSheet->PresetComboBox->findText(Stored.value(PresetKey).toString());
  if (Preset >= 0)
    LoudnessTabSheet->PresetComboBox->setCurrentIndex(Preset);
  if (Preset == CustomPreset) {
    LoudnessTabSheet->TargetEdit->setText(Stored.value(TargetKey).toString());
    LoudnessTabSheet->CeilingEdit->setText(Stored.value(CeilingKey).toString());
  }

  const QString Page = Stored.value(PageKey).toString();
  for (int Index = 0; Index < SelectPageControl->count(); ++Index)
    if (ShownCaption(SelectPageControl->tabText(Index)) == Page)
      SelectPageControl->setCurrentIndex(Index);
}

void TGUIForm::StoreSettings() {
  QSettings& Stored = Seams_.Settings;
  Stored.setValue(InputKey, InputEdit->text());
  Stored.setValue(OutputKey, OutputEdit->text());
  Stored.setValue(FoldersKey, FolderCheckBox->isChecked());
  const QComboBox* Presets = LoudnessTabSheet->PresetComboBox;
  Stored.setValue(PresetKey, Presets->currentText());
  if (Presets->currentIndex() == CustomPreset) {
    Stored.setValue(TargetKey, LoudnessTabSheet->TargetEdit->text());
    Stored.setValue(CeilingKey, LoudnessTabSheet->CeilingEdit->text());
  }
  Stored.setValue(PageKey,
                  ShownCaption(SelectPageControl->tabText(SelectPageControl->currentIndex())));
  Stored.sync();
}

} // namespace ampwin
