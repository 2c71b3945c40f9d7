// The number fields' enter and exit checks as the window runs them: the focus-move filter calls
// them before the focus moves, and a refusal brings the field's page back, puts the focus into
// the field with its text selected and shows the standard error box, once for a refused text:
// a further attempt to leave with the same text is refused without it.
#include "GUIForm.h"

#include "FocusMoveFilter.h"
#include "FrontErrors.h"
#include "NumberFieldChecks.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTabWidget>
#include <utility>

namespace ampwin {

void TGUIForm::InstallFieldChecks() {
  const auto Check = [this](void (TGUIForm::*Handler)(QObject*), QObject* Sender) {
    return [this, Handler, Sender] { (this->*Handler)(Sender); };
  };
  QLineEdit* const BoostEdit = ManualTabSheet->BoostEdit;
  QLineEdit* const LimitEdit = ManualTabSheet->LimitEdit;
  QLineEdit* const AvgEdit = AutoTabSheet->AvgEdit;
  QLineEdit* const MaxEdit = AutoTabSheet->MaxEdit;
  QLineEdit* const TargetEdit = LoudnessTabSheet->TargetEdit;
  QLineEdit* const CeilingEdit = LoudnessTabSheet->CeilingEdit;
  FocusFilter_ = new TFocusMoveFilter(
      *this,
      {{BoostEdit, Check(&TGUIForm::BoostEditEnter, BoostEdit),
        Check(&TGUIForm::BoostEditExit, BoostEdit)},
       {LimitEdit, Check(&TGUIForm::LimitEditEnter, LimitEdit),
        Check(&TGUIForm::LimitEditExit, LimitEdit)},
       {AvgEdit, Check(&TGUIForm::AvgEditEnter, AvgEdit), Check(&TGUIForm::AvgEditExit, AvgEdit)},
       {MaxEdit, Check(&TGUIForm::MaxEditEnter, MaxEdit), Check(&TGUIForm::MaxEditExit, MaxEdit)},
       {TargetEdit, Check(&TGUIForm::TargetEditEnter, TargetEdit),
        Check(&TGUIForm::TargetEditExit, TargetEdit)},
       {CeilingEdit, Check(&TGUIForm::CeilingEditEnter, CeilingEdit),
        Check(&TGUIForm::CeilingEditExit, CeilingEdit)}},
      [this](const std::exception& Error) { ShowException(Error); });
  qApp->installEventFilter(FocusFilter_);
  // A changed text is a new one to refuse, told again.
  for (QLineEdit* Edit : {BoostEdit, LimitEdit, AvgEdit, MaxEdit, TargetEdit, CeilingEdit})
    connect(Edit, &QLineEdit::textChanged, this, [this, Edit] {
      if (RefusedField_ == Edit)
        RefusedField_ = nullptr;
    });
}

void TGUIForm::CheckField(QLineEdit& Field, QWidget& Page, double& Value,
                          const TFieldRange& Range) {
  TConversion Conversion;
  const auto Store = [&] {
    Value = Conversion.Value;
    ConvErrorPos = Conversion.ErrorPos;
  };
  // Back into the refused field, ready for the correction; the box only for a text not yet
  // refused.
  const auto Refuse = [&] {
    Store();
    RefusalShown_ = RefusedField_ == &Field;
    RefusedField_ = &Field;
    SelectPageControl->setCurrentWidget(&Page);
    Field.setFocus(Qt::OtherFocusReason);
    Field.selectAll();
  };
  const QString DecimalPoint = QLocale().decimalPoint();
  try {
    CheckNumberText(Field.text(), Range, DecimalPoint.isEmpty() ? u'.' : DecimalPoint.front(),
                    Conversion);
  } catch (const ERangeError&) {
    Refuse();
    throw;
  } catch (const EConvertError&) {
    Refuse();
    throw;
  }
  Store();
}

void TGUIForm::BoostEditEnter(QObject*) {
  CheckField(*ManualTabSheet->BoostEdit, *ManualTabSheet, BoostValue, BoostEnterRange);
}
void TGUIForm::BoostEditExit(QObject*) {
  CheckField(*ManualTabSheet->BoostEdit, *ManualTabSheet, BoostValue, BoostRange);
}
void TGUIForm::LimitEditEnter(QObject*) {
  CheckField(*ManualTabSheet->LimitEdit, *ManualTabSheet, LimitValue, LimitRange);
}
void TGUIForm::LimitEditExit(QObject*) {
  CheckField(*ManualTabSheet->LimitEdit, *ManualTabSheet, LimitValue, LimitRange);
}
void TGUIForm::AvgEditEnter(QObject*) {
  CheckField(*AutoTabSheet->AvgEdit, *AutoTabSheet, AvgValue, AvgRange);
}
void TGUIForm::AvgEditExit(QObject*) {
  CheckField(*AutoTabSheet->AvgEdit, *AutoTabSheet, AvgValue, AvgRange);
}
void TGUIForm::MaxEditEnter(QObject*) {
  CheckField(*AutoTabSheet->MaxEdit, *AutoTabSheet, MaxValue, MaxRange);
}
void TGUIForm::MaxEditExit(QObject*) {
  CheckField(*AutoTabSheet->MaxEdit, *AutoTabSheet, MaxValue, MaxRange);
}
void TGUIForm::TargetEditEnter(QObject*) {
  CheckField(*LoudnessTabSheet->TargetEdit, *LoudnessTabSheet, TargetValue, TargetRange);
}
void TGUIForm::TargetEditExit(QObject*) {
  CheckField(*LoudnessTabSheet->TargetEdit, *LoudnessTabSheet, TargetValue, TargetRange);
}
void TGUIForm::CeilingEditEnter(QObject*) {
  CheckField(*LoudnessTabSheet->CeilingEdit, *LoudnessTabSheet, CeilingValue, CeilingRange);
}
void TGUIForm::CeilingEditExit(QObject*) {
  CheckField(*LoudnessTabSheet->CeilingEdit, *LoudnessTabSheet, CeilingValue, CeilingRange);
}

void TGUIForm::ShowException(const std::exception& Error) {
  if (std::exchange(RefusalShown_, false))
    return;
  const auto* Own = dynamic_cast<const Exception*>(&Error);
  Seams_.Messages.ShowErrorBox(
      ErrorBoxText(Own ? Own->Message() : QString::fromUtf8(Error.what())));
}

} // namespace ampwin
