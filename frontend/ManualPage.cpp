#include "ManualPage.h"

#include "Announce.h"
#include "NamedControl.h"
#include "NumberFieldChecks.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace ampwin {

TManualPage::TManualPage(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("ManualTabSheet"));
  BoostLabel = NamedControl<QLabel>(this, "BoostLabel");
  BoostLabel->setText(QStringLiteral("Boost factor"));
  LimitLabel = NamedControl<QLabel>(this, "LimitLabel");
  LimitLabel->setText(QStringLiteral("Limit factor"));
  BoostEdit = NamedControl<QLineEdit>(this, "BoostEdit");
  BoostEdit->setText(QStringLiteral("5"));
  LimitEdit = NamedControl<QLineEdit>(this, "LimitEdit");
  LimitEdit->setText(QStringLiteral("0.95"));

  auto* Layout = new QGridLayout(this);
  Layout->setContentsMargins(4, 4, 4, 4);
  Layout->setVerticalSpacing(3);
  Layout->addWidget(BoostLabel, 0, 0, Qt::AlignHCenter);
  Layout->addWidget(LimitLabel, 0, 1, Qt::AlignHCenter);
  Layout->addWidget(BoostEdit, 1, 0);
  Layout->addWidget(LimitEdit, 1, 1);
  Layout->setRowStretch(2, 1);

  // Each field is named by the label above it.
  Announce(BoostEdit, BoostLabel->text(),
           QStringLiteral("Manual mode: how many times the samples are amplified before the "
                          "limiter, %1.")
               .arg(RangeText(BoostRange)));
  Announce(LimitEdit, LimitLabel->text(),
           QStringLiteral("Manual mode: the ceiling of the output as a fraction of full scale, "
                          "%1.")
               .arg(RangeText(LimitRange)));
}

void TManualPage::Fill(TRunSettings& Settings) const {
  Settings.Boost = BoostEdit->text();
  Settings.Limit = LimitEdit->text();
}

} // namespace ampwin
