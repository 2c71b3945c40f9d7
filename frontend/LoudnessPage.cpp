#include "LoudnessPage.h"

#include "Announce.h"
#include "LoudnessPresets.h"
#include "NamedControl.h"
#include "NumberFieldChecks.h"
#include "OutputContainers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace ampwin {

TLoudnessPage::TLoudnessPage(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("LoudnessTabSheet"));
  PresetComboBox = NamedControl<QComboBox>(this, "PresetComboBox");
  PresetComboBox->addItems(PresetCaptions());
  // As wide as the longest caption: the names are read whole, never cut short.
  PresetComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  PresetComboBox->setCurrentIndex(0);
  TargetEdit = NamedControl<QLineEdit>(this, "TargetEdit");
  TargetEdit->setText(PresetText(LoudnessPresets[0].Target));
  TargetEdit->setToolTip(QStringLiteral("Target loudness, LUFS (%1)").arg(RangeText(TargetRange)));
  TargetLabel = NamedControl<QLabel>(this, "TargetLabel");
  TargetLabel->setText(QStringLiteral("LUFS"));
  CeilingEdit = NamedControl<QLineEdit>(this, "CeilingEdit");
  CeilingEdit->setText(PresetText(LoudnessPresets[0].Ceiling));
  CeilingEdit->setToolTip(
      QStringLiteral("True-peak ceiling, dBTP (%1)").arg(RangeText(CeilingRange)));
  CeilingLabel = NamedControl<QLabel>(this, "CeilingLabel");
  CeilingLabel->setText(QStringLiteral("dBTP"));
  ContainerLabel = NamedControl<QLabel>(this, "ContainerLabel");
  ContainerLabel->setText(QStringLiteral("&Container"));
  ContainerComboBox = NamedControl<QComboBox>(this, "ContainerComboBox");
  ContainerComboBox->addItems(ContainerCaptions());
  ContainerComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  ContainerLabel->setBuddy(ContainerComboBox);
  DualMonoCheckBox = NamedControl<QCheckBox>(this, "DualMonoCheckBox");
  DualMonoCheckBox->setText(QStringLiteral("D&ual mono"));

  auto* Layout = new QGridLayout(this);
  Layout->setContentsMargins(4, 4, 4, 4);
  Layout->setVerticalSpacing(3);
  Layout->setHorizontalSpacing(3);
  Layout->addWidget(PresetComboBox, 0, 0, 1, 4);
  Layout->addWidget(TargetEdit, 1, 0);
  Layout->addWidget(TargetLabel, 1, 1);
  Layout->addWidget(CeilingEdit, 1, 2);
  Layout->addWidget(CeilingLabel, 1, 3);
  auto* Output = new QHBoxLayout;
  Output->setSpacing(3);
  Output->addWidget(ContainerLabel);
  Output->addWidget(ContainerComboBox);
  Output->addSpacing(9);
  Output->addWidget(DualMonoCheckBox);
  Output->addStretch(1);
  Layout->addLayout(Output, 2, 0, 1, 4);
  Layout->setColumnStretch(0, 1);
  Layout->setColumnStretch(2, 1);
  Layout->setRowStretch(3, 1);

  // On Linux Qt announces a list box by the caption it shows, not by its accessible name, so
  // the description begins with what the list is.
  Announce(PresetComboBox, QStringLiteral("Loudness preset"),
           QStringLiteral("Loudness preset: chooses the target loudness and the true-peak ceiling "
                          "of the loudness mode; typing in a field switches it to Custom, which "
                          "keeps the values the fields show."));
  // The fields show only their units beside them: the name adds what they set.
  Announce(TargetEdit, QStringLiteral("Target loudness, ") + TargetLabel->text(),
           QStringLiteral("Loudness mode: the integrated loudness of the output in LUFS, %1.")
               .arg(RangeText(TargetRange)));
  Announce(CeilingEdit, QStringLiteral("True-peak ceiling, ") + CeilingLabel->text(),
           QStringLiteral("Loudness mode: the highest true peak of the output in dBTP, %1.")
               .arg(RangeText(CeilingRange)));
  Announce(ContainerComboBox, QStringLiteral("Output container"),
           QStringLiteral("Output container: gives the output file's name the ending of the "
                          "container chosen, which ampcon writes; the first entry leaves the "
                          "name as it is. Not for folder runs, whose outputs keep their names."));
  Announce(DualMonoCheckBox, ShownCaption(DualMonoCheckBox->text()),
           QStringLiteral("When ticked, a mono input is measured as it plays on both "
                          "loudspeakers of a stereo pair, 3 LU louder, for the target and the "
                          "report."));

  connect(PresetComboBox, &QComboBox::currentIndexChanged, this,
          [this] { PresetComboBoxChange(PresetComboBox); });
  // Typing only: a preset filling the fields is no edit.
  for (QLineEdit* Edit : {TargetEdit, CeilingEdit})
    connect(Edit, &QLineEdit::textEdited, this, [this, Edit] { LoudnessEditChange(Edit); });
}

void TLoudnessPage::Fill(TRunSettings& Settings) const {
  Settings.Target = TargetEdit->text();
  Settings.Ceiling = CeilingEdit->text();
  Settings.DualMono = DualMonoCheckBox->isChecked();
}

void TLoudnessPage::PresetComboBoxChange(QObject*) {
  // Custom fills nothing: the fields keep what they show.
  const int Index = PresetComboBox->currentIndex();
  if (Index < 0 || Index >= CustomPreset)
    return;
  TargetEdit->setText(PresetText(LoudnessPresets[Index].Target));
  CeilingEdit->setText(PresetText(LoudnessPresets[Index].Ceiling));
}

void TLoudnessPage::LoudnessEditChange(QObject*) {
  PresetComboBox->setCurrentIndex(CustomPreset);
}

} // namespace ampwin
