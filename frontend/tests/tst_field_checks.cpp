// The number fields' enter and exit checks, run by real focus moves: Tab, clicks on another
// field, a page button or Go, and accelerators, Alt+G among them.
#include "FakeSeams.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace ampwin;
using test::TWindow;

namespace {

// The search goes through all descendants, so a field is found on whichever page holds it. A name
// that matches nothing gives null, and the callers use the result unchecked, so the names in the
// data rows must be the fields' object names.
QLineEdit* Field(TGUIForm& Form, const QString& Name) {
  return Form.findChild<QLineEdit*>(Name);
}

// Makes the field's page active and puts the focus into it without running its enter check.
void FocusField(TGUIForm& Form, QLineEdit* Edit) {
  // The page has to come first: a field on a hidden page cannot take the focus. The field's parent
  // is taken as the page, which holds as long as the fields are direct children of their pages.
  Form.SelectPageControl->setCurrentWidget(Edit->parentWidget());
  Edit->setFocus(Qt::OtherFocusReason);
}

// Sends a real mouse click to the middle of the page button instead of setting the page by call,
// so the focus and the page change take the way a user's click takes. Index counts from the left:
// 0 Manual, 1 Auto, 2 Loudness.
void ClickPage(TGUIForm& Form, int Index) {
  QTabBar* Bar = Form.SelectPageControl->tabBar();
  QTest::mouseClick(Bar, Qt::LeftButton, {}, Bar->tabRect(Index).center());
}

} // namespace

// Each test builds its own TWindow, so texts, recorded boxes and starts do not carry over from one
// test or data row to the next.
class TestFieldChecks : public QObject {
  Q_OBJECT
private slots:
  void exitByTab_data();
  void exitByTab();
  void refusedPageClickKeepsPage();
  void refusedGoClickStartsNothing();
  void refusedEntry();
  void tabIntoRefusedField();
  void validTextsPassSilently();
  void goAcceleratorChecksLikeClick_data();
  void goAcceleratorChecksLikeClick();
  void refusedAcceleratorOpensNoDialog();
};

// The value column is what the form's number must hold after the exit, also where the text is
// refused: the conversion stores its result before the range decides. An empty refusal means that
// the text is accepted.
void TestFieldChecks::exitByTab_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("text");
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("refusal");
  // Both ends belong to each range, so 1 and 10 pass for Boost, while 0.99 and 10.5 do not.
  const QString Boost = "Value not in range [1; 10].", Limit = "Value not in range [0.5; 1].",
                Avg = "Value not in range [-12; -3].", Max = "Value not in range [-3; 0].";
  // An empty text converts to 0, which lies below 1 and is refused. The same text rule would give
  // 0 for Max, where 0 is inside the range.
  QTest::newRow("boost empty") << "BoostEdit"
                               << "" << 0.0 << Boost;
  QTest::newRow("boost 10") << "BoostEdit"
                            << "10" << 10.0 << "";
  QTest::newRow("boost 1") << "BoostEdit"
                           << "1" << 1.0 << "";
  QTest::newRow("boost 10.5") << "BoostEdit"
                              << "10.5" << 10.5 << Boost;
  QTest::newRow("boost 0.99") << "BoostEdit"
                              << "0.99" << 0.99 << Boost;
  QTest::newRow("boost 11") << "BoostEdit"
                            << "11" << 11.0 << Boost;
  QTest::newRow("boost 1e1") << "BoostEdit"
                             << "1e1" << 10.0 << "";
  // A leading blank is skipped and the text passes as 5. The trailing blank in the next row still
  // yields 5, but it counts as a conversion error and refuses a value that is in range.
  QTest::newRow("boost leading blank") << "BoostEdit"
                                       << " 5" << 5.0 << "";
  QTest::newRow("boost trailing blank") << "BoostEdit"
                                        << "5 " << 5.0 << Boost;
  // The overflow gives infinity without a conversion error, so here it is the range that refuses
  // the text.
  QTest::newRow("boost 1e400") << "BoostEdit"
                               << "1e400" << qInf() << Boost;
  // The decimal sign is the point whatever the locale: the comma stops the conversion, and the
  // value is 0, not 0.95 and not the 0 before the comma kept as a valid number.
  QTest::newRow("limit comma") << "LimitEdit"
                               << "0,95" << 0.0 << Limit;
  QTest::newRow("limit +.5") << "LimitEdit"
                             << "+.5" << 0.5 << "";
  QTest::newRow("limit 0.4999") << "LimitEdit"
                                << "0.4999" << 0.4999 << Limit;
  QTest::newRow("max 0") << "MaxEdit"
                         << "0" << 0.0 << "";
  QTest::newRow("max -3") << "MaxEdit"
                          << "-3" << -3.0 << "";
  QTest::newRow("max 0.0001") << "MaxEdit"
                              << "0.0001" << 0.0001 << Max;
  // A lone point converts to 0 without an error, and 0 is the upper end of the range for Max, so
  // it passes. A lone minus sign, in the last row, also gives 0 but is an error.
  QTest::newRow("max point") << "MaxEdit"
                             << "." << 0.0 << "";
  QTest::newRow("avg -3") << "AvgEdit"
                          << "-3" << -3.0 << "";
  QTest::newRow("avg -2.9") << "AvgEdit"
                            << "-2.9" << -2.9 << Avg;
  QTest::newRow("avg -12.5") << "AvgEdit"
                             << "-12.5" << -12.5 << Avg;
  QTest::newRow("avg sign") << "AvgEdit"
                            << "-" << 0.0 << Avg;
}

void TestFieldChecks::exitByTab() {
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(double, value);
  QFETCH(QString, refusal);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  QLineEdit* Edit = Field(Form, field);
  FocusField(Form, Edit);
  // The text is set after the focus is in the field, so it is the exit by Tab that first checks
  // it.
  Edit->setText(text);
  QTest::keyClick(Edit, Qt::Key_Tab);
  // The order of the values must match the order of the names in the next line, since the index
  // found there picks the value.
  const double Values[] = {Form.BoostValue, Form.LimitValue, Form.AvgValue, Form.MaxValue};
  const int Index = QStringList({"BoostEdit", "LimitEdit", "AvgEdit", "MaxEdit"}).indexOf(field);
  QCOMPARE(Values[Index], value);
  // The error position is above 0 for just these four texts. Refused numbers such as 11 or 1e400
  // leave it at 0, which separates a text that does not convert from a value out of range.
  QCOMPARE(Form.ConvErrorPos > 0, text.isEmpty() || text == "5 " || text == "0,95" || text == "-");
  // The whole list is compared, so a refusal told twice, for instance once more when the focus
  // comes back, would fail here.
  QCOMPARE(Window.Messages.ErrorBoxes, refusal.isEmpty() ? QStringList() : QStringList{refusal});
  QCOMPARE(Edit->text(), text);
  if (refusal.isEmpty()) {
    QVERIFY(QApplication::focusWidget() != Edit);
    return;
  }
  // A refused field gets the focus back with its whole text selected, ready to be typed over. For
  // the empty text the selection is empty too, so the comparison still holds.
  QCOMPARE(QApplication::focusWidget(), Edit);
  QCOMPARE(Edit->selectedText(), text);
  QCOMPARE(Form.SelectPageControl->currentWidget(), Edit->parentWidget());
}

void TestFieldChecks::refusedPageClickKeepsPage() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  FocusField(Form, Form.ManualTabSheet->BoostEdit);
  Form.ManualTabSheet->BoostEdit->setText("11");
  ClickPage(Form, 1);
  QCOMPARE(Form.SelectPageControl->currentWidget(), Form.ManualTabSheet);
  // The page button row is checked besides the page itself, since the two could disagree if the
  // click had moved the row and only the page had been put back.
  QCOMPARE(Form.SelectPageControl->tabBar()->currentIndex(), 0);
  QCOMPARE(QApplication::focusWidget(), Form.ManualTabSheet->BoostEdit);
  QCOMPARE(Form.ManualTabSheet->BoostEdit->selectedText(), "11");
  QCOMPARE(Window.Messages.ErrorBoxes, QStringList{"Value not in range [1; 10]."});
  // The preview follows the text and not the check, so it shows the refused 11. Index 3 is the
  // first page option, after the program, the input and the output.
  QCOMPARE(Window.Preview().value(3), "/B=11");
}

void TestFieldChecks::refusedGoClickStartsNothing() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  // The console program's file serves as an input that exists. With both paths filled, Go is
  // enabled and its path checks have nothing to object to, which leaves the limit of 2 as the
  // reason why nothing starts.
  Form.InputEdit->setText(Window.ConsolePath());
  Form.OutputEdit->setText(Window.Dir.filePath("out.wav"));
  FocusField(Form, Form.ManualTabSheet->LimitEdit);
  Form.ManualTabSheet->LimitEdit->setText("2");
  QTest::mouseClick(Form.GoBitBtn, Qt::LeftButton);
  QCOMPARE(Window.Messages.ErrorBoxes, QStringList{"Value not in range [0.5; 1]."});
  QVERIFY(Window.Starter.Lines.isEmpty());
  QCOMPARE(QApplication::focusWidget(), Form.ManualTabSheet->LimitEdit);
}

// The text is put in while the focus is elsewhere, so no exit check has seen it and the click runs
// the enter check. Its box for Boost says 1..10, where the exit box says [1; 10]. The field keeps
// the focus, and 11 is stored although it is refused.
void TestFieldChecks::refusedEntry() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  Form.SelectPageControl->setCurrentWidget(Form.ManualTabSheet);
  Form.ManualTabSheet->BoostEdit->setText("11");
  Form.InputEdit->setFocus();
  QTest::mouseClick(Form.ManualTabSheet->BoostEdit, Qt::LeftButton);
  QCOMPARE(Window.Messages.ErrorBoxes, QStringList{"Value not in range 1..10."});
  QCOMPARE(QApplication::focusWidget(), Form.ManualTabSheet->BoostEdit);
  QCOMPARE(Form.ManualTabSheet->BoostEdit->selectedText(), "11");
  QCOMPARE(Form.BoostValue, 11.0);
}

// Boost holds its first text, 5, and may be left, so the single box comes from entering Limit with
// 2. Its wording has the brackets, unlike the box for entering Boost by a click.
void TestFieldChecks::tabIntoRefusedField() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  FocusField(Form, Form.ManualTabSheet->BoostEdit);
  Form.ManualTabSheet->LimitEdit->setText("2");
  QTest::keyClick(Form.ManualTabSheet->BoostEdit, Qt::Key_Tab);
  QCOMPARE(Window.Messages.ErrorBoxes, QStringList{"Value not in range [0.5; 1]."});
  QCOMPARE(QApplication::focusWidget(), Form.ManualTabSheet->LimitEdit);
  QCOMPARE(Form.ManualTabSheet->LimitEdit->selectedText(), "2");
}

// Walks through the four fields with their first texts, by click, page change, Tab and back Tab.
// The window opens on the automatic page, so Avg can be clicked without choosing a page first.
void TestFieldChecks::validTextsPassSilently() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  QTest::mouseClick(Form.AutoTabSheet->AvgEdit, Qt::LeftButton);
  QCOMPARE(QApplication::focusWidget(), Form.AutoTabSheet->AvgEdit);
  QTest::mouseClick(Form.AutoTabSheet->MaxEdit, Qt::LeftButton);
  QCOMPARE(QApplication::focusWidget(), Form.AutoTabSheet->MaxEdit);
  ClickPage(Form, 0);
  QCOMPARE(Form.SelectPageControl->currentWidget(), Form.ManualTabSheet);
  QTest::mouseClick(Form.ManualTabSheet->BoostEdit, Qt::LeftButton);
  QTest::keyClick(Form.ManualTabSheet->BoostEdit, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), Form.ManualTabSheet->LimitEdit);
  QTest::keyClick(Form.ManualTabSheet->LimitEdit, Qt::Key_Backtab);
  QCOMPARE(QApplication::focusWidget(), Form.ManualTabSheet->BoostEdit);
  QCOMPARE(Window.Messages.Count(), 0);
  QCOMPARE(Form.ManualTabSheet->BoostEdit->text(), "5");
}

// Alt+G and a click on Go run the same check of the field being left: a refused text starts
// nothing and takes the focus back, an accepted one reaches the start as typed.
void TestFieldChecks::goAcceleratorChecksLikeClick_data() {
  QTest::addColumn<bool>("accelerator");
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("refusal");
  QTest::addColumn<QStringList>("options");
  // Options holds the arguments expected after the program, input and output. It stays empty for
  // the refused rows, where no start takes place and it is not compared.
  const struct {
    const char* Field;
    const char* Text;
    const char* Refusal;
    QStringList Options;
  } Rows[] = {
      {"AvgEdit", "-20", "Value not in range [-12; -3].", {}},
      {"MaxEdit", "0.5", "Value not in range [-3; 0].", {}},
      {"BoostEdit", "11", "Value not in range [1; 10].", {}},
      {"LimitEdit", "abc", "Value not in range [0.5; 1].", {}},
      {"AvgEdit", "-7", "", {"/A=-7", "/M=-0.5"}},
      {"BoostEdit", " 10", "", {"/B= 10", "/L=0.95"}},
      {"TargetEdit", "-50", "Value not in range [-40; -5].", {}},
      {"CeilingEdit", "-0.5", "", {"/U=-16", "/P=-0.5"}},
  };
  // Every row runs twice, first by key and then by click, which makes 16 cases. The word at the
  // front keeps the two names of a row apart.
  for (const bool Accelerator : {true, false})
    for (const auto& Row : Rows)
      QTest::addRow("%s, %s \"%s\"", Accelerator ? "Alt+G" : "click", Row.Field, Row.Text)
          << Accelerator << QString(Row.Field) << QString(Row.Text) << QString(Row.Refusal)
          << Row.Options;
}

void TestFieldChecks::goAcceleratorChecksLikeClick() {
  QFETCH(bool, accelerator);
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(QString, refusal);
  QFETCH(QStringList, options);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  Form.InputEdit->setText(Window.ConsolePath());
  Form.OutputEdit->setText(Window.Dir.filePath("out.wav"));
  QLineEdit* Edit = Field(Form, field);
  FocusField(Form, Edit);
  Edit->setText(text);
  // The key goes to the field, while the click goes to the button. Nothing waits between either of
  // them and the comparisons, so the check and the start must be done when the event returns.
  if (accelerator)
    QTest::keyClick(Edit, Qt::Key_G, Qt::AltModifier);
  else
    QTest::mouseClick(Form.GoBitBtn, Qt::LeftButton);
  QCOMPARE(Window.Messages.ErrorBoxes, refusal.isEmpty() ? QStringList() : QStringList{refusal});
  QCOMPARE(Window.Messages.Messages, QStringList());
  if (refusal.isEmpty()) {
    QCOMPARE(Window.Starter.Arguments.size(), 1);
    // The first three arguments are the program and the two paths. The rest must be the text as
    // typed: " 10" arrives as "/B= 10", with its blank, though it was checked as 10.
    QCOMPARE(Window.Starter.Arguments[0].mid(3), options);
    return;
  }
  QVERIFY(Window.Starter.Lines.isEmpty());
  QCOMPARE(QApplication::focusWidget(), Edit);
  QCOMPARE(Edit->selectedText(), text);
  QCOMPARE(Form.SelectPageControl->currentWidget(), Edit->parentWidget());
}

// The other push buttons' accelerators check the field being left too; the box tells the
// refusal once for the text, and a changed text that is refused again is told again.
void TestFieldChecks::refusedAcceleratorOpensNoDialog() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  FocusField(Form, Form.AutoTabSheet->MaxEdit);
  Form.AutoTabSheet->MaxEdit->setText("1");
  // The same refused text meets two accelerators in a row, and one box is expected for both.
  for (const Qt::Key Key : {Qt::Key_I, Qt::Key_O})
    QTest::keyClick(Form.AutoTabSheet->MaxEdit, Key, Qt::AltModifier);
  QVERIFY(Window.Dialogs.Shown.isEmpty());
  QCOMPARE(Window.Messages.ErrorBoxes, QStringList(1, "Value not in range [-3; 0]."));
  QCOMPARE(QApplication::focusWidget(), Form.AutoTabSheet->MaxEdit);
  Form.AutoTabSheet->MaxEdit->setText("2");
  QTest::keyClick(Form.AutoTabSheet->MaxEdit, Qt::Key_O, Qt::AltModifier);
  QCOMPARE(Window.Messages.ErrorBoxes, QStringList(2, "Value not in range [-3; 0]."));
  QVERIFY(Window.Dialogs.Shown.isEmpty());
  // With -1 in the field the accelerator gets through. The list then holds just the open dialog,
  // which shows again that none of the three refused keys had opened one.
  Form.AutoTabSheet->MaxEdit->setText("-1");
  QTest::keyClick(Form.AutoTabSheet->MaxEdit, Qt::Key_I, Qt::AltModifier);
  QCOMPARE(Window.Dialogs.Shown, QList<QFileDialog*>{Form.OpenDialog});
}

QTEST_MAIN(TestFieldChecks)
#include "tst_field_checks.moc"
