#include "AutoPage.h"

#include "Announce.h"
#include "NamedControl.h"
#include "NumberFieldChecks.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace ampwin {

TAutoPage::TAutoPage(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("AutoTabSheet"));
  AvgLabel = NamedControl<QLabel>(this, "AvgLabel");
  AvgLabel->setText(QStringLiteral("Average dB"));
  MaxLabel = NamedControl<QLabel>(this, "MaxLabel");
  MaxLabel->setText(QStringLiteral("Maximum dB"));
  AvgEdit = NamedControl<QLineEdit>(this, "AvgEdit");
  AvgEdit->setText(QStringLiteral("-6"));
  MaxEdit = NamedControl<QLineEdit>(this, "MaxEdit");
  MaxEdit->setText(QStringLiteral("-0.5"));

  auto* Layout = new QGridLayout(this);
  Layout->setContentsMargins(4, 4, 4, 4);
  Layout->setVerticalSpacing(3);
  Layout->addWidget(AvgLabel, 0, 0, Qt::AlignHCenter);
  Layout->addWidget(MaxLabel, 0, 1, Qt::AlignHCenter);
  Layout->addWidget(AvgEdit, 1, 0);
  Layout->addWidget(MaxEdit, 1, 1);
  Layout->setRowStretch(2, 1);

  Announce(AvgEdit, AvgLabel->text(),
           QStringLiteral("Automatic mode: the target average block level in decibels, %1.")
               .arg(RangeText(AvgRange)));
  Announce(MaxEdit, MaxLabel->text(),
           QStringLiteral("Automatic mode: the ceiling of the output in decibels, %1.")
               .arg(RangeText(MaxRange)));
}

void TAutoPage::Fill(TRunSettings& Settings) const {
  Settings.Avg = AvgEdit->text();
  Settings.Max = MaxEdit->text();
}

} // namespace ampwin
