// The loudness page: its preset list fills the target loudness and the true-peak ceiling, hand
// edits name the matching preset or Custom, both fields are range-checked like the other number
// fields, and the page's options reach the preview and the start.
#include "FakeSeams.h"
#include "LoudnessPresets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace ampwin;
using test::TWindow;

namespace {

const QStringList Captions{
    "Apple Podcasts (-16 LUFS, -1 dBTP)", "Spotify and YouTube (-14 LUFS, -1 dBTP)",
    "EBU R 128 (-23 LUFS, -1 dBTP)", "ATSC A/85 (-24 LUFS, -2 dBTP)", "Custom"};

void ClickPage(TGUIForm& Form, QWidget* Page) {
  QTabBar* Bar = Form.SelectPageControl->tabBar();
  const int Index = Form.SelectPageControl->indexOf(Page);
  QTest::mouseClick(Bar, Qt::LeftButton, {}, Bar->tabRect(Index).center());
}

// Makes the loudness page active and puts the focus into the field without running its checks.
void FocusField(TGUIForm& Form, QLineEdit* Edit) {
  Form.SelectPageControl->setCurrentWidget(Form.LoudnessTabSheet);
  Edit->setFocus(Qt::OtherFocusReason);
}

// Replaces the field's text key by key, as typing does.
void TypeInto(TGUIForm& Form, QLineEdit* Edit, const QString& Text) {
  FocusField(Form, Edit);
  Edit->selectAll();
  QTest::keyClick(Edit, Qt::Key_Delete);
  QTest::keyClicks(Edit, Text);
}

bool Touch(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::WriteOnly);
}

} // namespace

class TestLoudnessPage : public QObject {
  Q_OBJECT
private slots:
  void firstDisplay();
  void presets_data();
  void presets();
  void presetByKeyboard();
  void customKeepsFields();
  void handEdits_data();
  void handEdits();
  void rangeChecks_data();
  void rangeChecks();
  void refusedEntry();
  void startedCommand_data();
  void startedCommand();
  void otherPagesUnchanged();
};

void TestLoudnessPage::firstDisplay() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QCOMPARE(Form.SelectPageControl->indexOf(Form.LoudnessTabSheet), 2);
  QCOMPARE(Form.SelectPageControl->tabText(2), "&Loudness");
  QCOMPARE(PresetCaptions(), Captions);
  QStringList Items;
  for (int Index = 0; Index < Form.PresetComboBox->count(); ++Index)
    Items << Form.PresetComboBox->itemText(Index);
  QCOMPARE(Items, Captions);
  QCOMPARE(Form.PresetComboBox->currentIndex(), 0);
  QCOMPARE(Form.TargetEdit->text(), "-16");
  QCOMPARE(Form.CeilingEdit->text(), "-1");
  QCOMPARE(Form.TargetLabel->text(), "LUFS");
  QCOMPARE(Form.CeilingLabel->text(), "dBTP");
  // The auto page stays the one shown at start.
  QCOMPARE(Form.SelectPageControl->currentWidget(), Form.AutoTabSheet);
  QCOMPARE(Window.Preview().mid(3), QStringList({"/a=-6", "/m=-0.5"}));
  // Every control of the page lies inside it.
  QVERIFY(Window.Show());
  Form.SelectPageControl->setCurrentWidget(Form.LoudnessTabSheet);
  for (QWidget* Control :
       std::initializer_list<QWidget*>{Form.PresetComboBox, Form.TargetEdit, Form.TargetLabel,
                                       Form.CeilingEdit, Form.CeilingLabel})
    QVERIFY2(Form.LoudnessTabSheet->rect().contains(Control->geometry()),
             qPrintable(Control->objectName()));
}

void TestLoudnessPage::presets_data() {
  QTest::addColumn<int>("preset");
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("ceiling");
  QTest::newRow("Apple Podcasts") << 0 << "-16"
                                  << "-1";
  QTest::newRow("Spotify and YouTube") << 1 << "-14"
                                       << "-1";
  QTest::newRow("EBU R 128") << 2 << "-23"
                             << "-1";
  QTest::newRow("ATSC A/85") << 3 << "-24"
                             << "-2";
}

// Each preset, chosen after values typed by hand, fills both fields and the preview; its caption
// shows the same numbers.
void TestLoudnessPage::presets() {
  QFETCH(int, preset);
  QFETCH(QString, target);
  QFETCH(QString, ceiling);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  ClickPage(Form, Form.LoudnessTabSheet);
  TypeInto(Form, Form.TargetEdit, "-30");
  TypeInto(Form, Form.CeilingEdit, "-3");
  QCOMPARE(Form.PresetComboBox->currentIndex(), CustomPreset);
  Form.PresetComboBox->setCurrentIndex(preset);
  QCOMPARE(Form.TargetEdit->text(), target);
  QCOMPARE(Form.CeilingEdit->text(), ceiling);
  QCOMPARE(Window.Preview().mid(3), QStringList({"/u=" + target, "/p=" + ceiling}));
  const QString Caption = Form.PresetComboBox->currentText();
  QVERIFY(Caption.contains(QStringLiteral("(%1 LUFS, %2 dBTP)").arg(target, ceiling)));
  QCOMPARE(MatchingPreset(target, ceiling), preset);
  QCOMPARE(Window.Messages.Count(), 0);
}

// The list answers the keyboard like any list box: Down chooses the next preset.
void TestLoudnessPage::presetByKeyboard() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  ClickPage(Form, Form.LoudnessTabSheet);
  QTest::mouseClick(Form.TargetEdit, Qt::LeftButton);
  QTest::keyClick(Form.TargetEdit, Qt::Key_Backtab);
  QCOMPARE(QApplication::focusWidget(), Form.PresetComboBox);
  QTest::keyClick(Form.PresetComboBox, Qt::Key_Down);
  QTest::keyClick(Form.PresetComboBox, Qt::Key_Down);
  QCOMPARE(Form.PresetComboBox->currentIndex(), 2);
  QCOMPARE(Window.Preview().mid(3), QStringList({"/u=-23", "/p=-1"}));
  QCOMPARE(Window.Messages.Count(), 0);
}

void TestLoudnessPage::customKeepsFields() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  Form.PresetComboBox->setCurrentIndex(3);
  Form.PresetComboBox->setCurrentIndex(CustomPreset);
  QCOMPARE(Form.TargetEdit->text(), "-24");
  QCOMPARE(Form.CeilingEdit->text(), "-2");
}

void TestLoudnessPage::handEdits_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<bool>("ceiling"); // the field typed into: the ceiling, else the target
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("shown");
  QTest::newRow("target off every preset") << 0 << false << "-15" << CustomPreset;
  QTest::newRow("ceiling off every preset") << 2 << true << "-1.5" << CustomPreset;
  QTest::newRow("target of no preset with this ceiling") << 3 << false << "-23" << CustomPreset;
  QTest::newRow("target of another preset") << 0 << false << "-14" << 1;
  QTest::newRow("ceiling of another preset") << 3 << true << "-1" << CustomPreset;
  QTest::newRow("same number written otherwise") << 1 << false << "-16.0" << 0;
  QTest::newRow("no number") << 0 << true << "-1 dB" << CustomPreset;
  QTest::newRow("emptied") << 0 << false << "" << CustomPreset;
  QTest::newRow("out of range") << 2 << false << "-50" << CustomPreset;
}

// A hand edit names the preset the two fields now make, or Custom, and leaves the typed text
// as it is.
void TestLoudnessPage::handEdits() {
  QFETCH(int, start);
  QFETCH(bool, ceiling);
  QFETCH(QString, typed);
  QFETCH(int, shown);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  Form.PresetComboBox->setCurrentIndex(start);
  const QString Other = (ceiling ? Form.TargetEdit : Form.CeilingEdit)->text();
  QLineEdit* Edit = ceiling ? Form.CeilingEdit : Form.TargetEdit;
  TypeInto(Form, Edit, typed);
  QCOMPARE(Form.PresetComboBox->currentIndex(), shown);
  QCOMPARE(Edit->text(), typed);
  QCOMPARE((ceiling ? Form.TargetEdit : Form.CeilingEdit)->text(), Other);
  QCOMPARE(Window.Preview().value(ceiling ? 4 : 3), (ceiling ? "/p=" : "/u=") + typed);
}

void TestLoudnessPage::rangeChecks_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("text");
  QTest::addColumn<double>("value");
  QTest::addColumn<bool>("refused");
  const struct {
    const char* Field;
    const char* Text;
    double Value;
    bool Refused;
  } Rows[] = {
      {"TargetEdit", "-40", -40, false},      {"TargetEdit", "-5", -5, false},
      {"TargetEdit", "-40.01", -40.01, true}, {"TargetEdit", "-4.99", -4.99, true},
      {"TargetEdit", "-1e1", -10, false},     {"TargetEdit", " -18.5", -18.5, false},
      {"TargetEdit", "-18 ", -18, true},      {"TargetEdit", "-18,5", -18, true},
      {"TargetEdit", "0", 0, true},           {"TargetEdit", "", 0, true},
      {"CeilingEdit", "0", 0, false},         {"CeilingEdit", "-9", -9, false},
      {"CeilingEdit", "-9.5", -9.5, true},    {"CeilingEdit", "0.1", 0.1, true},
      {"CeilingEdit", "+.0", 0, false},       {"CeilingEdit", "-", 0, true},
      {"CeilingEdit", "-1dB", -1, true},      {"CeilingEdit", "-0.25", -0.25, false},
  };
  for (const auto& Row : Rows)
    QTest::addRow("%s \"%s\"", Row.Field, Row.Text)
        << QString(Row.Field) << QString(Row.Text) << Row.Value << Row.Refused;
}

// Leaving a field by Tab checks it with the number fields' rule: a refused text shows the
// standard error box with the field's range and keeps the focus, selected, on its page.
void TestLoudnessPage::rangeChecks() {
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(double, value);
  QFETCH(bool, refused);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  auto* Edit = Form.findChild<QLineEdit*>(field);
  FocusField(Form, Edit);
  Edit->setText(text);
  QTest::keyClick(Edit, Qt::Key_Tab);
  const bool Target = Edit == Form.TargetEdit;
  QCOMPARE(Target ? Form.TargetValue : Form.CeilingValue, value);
  const QString Refusal = Target ? "Value not in range [-40; -5]." : "Value not in range [-9; 0].";
  QCOMPARE(Window.Messages.ErrorBoxes, refused ? QStringList{Refusal} : QStringList());
  QCOMPARE(Edit->text(), text);
  if (!refused) {
    QVERIFY(QApplication::focusWidget() != Edit);
    return;
  }
  QCOMPARE(QApplication::focusWidget(), Edit);
  QCOMPARE(Edit->selectedText(), text);
  QCOMPARE(Form.SelectPageControl->currentWidget(), Form.LoudnessTabSheet);
}

// Entering a field with a refused text is refused too, and a click on the list or another
// page is not carried out while the field being left is refused.
void TestLoudnessPage::refusedEntry() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  ClickPage(Form, Form.LoudnessTabSheet);
  Form.CeilingEdit->setText("3");
  QTest::mouseClick(Form.CeilingEdit, Qt::LeftButton);
  QCOMPARE(Window.Messages.ErrorBoxes, QStringList{"Value not in range [-9; 0]."});
  QCOMPARE(QApplication::focusWidget(), Form.CeilingEdit);
  QCOMPARE(Form.CeilingValue, 3.0);

  ClickPage(Form, Form.ManualTabSheet);
  QCOMPARE(Form.SelectPageControl->currentWidget(), Form.LoudnessTabSheet);
  QTest::mouseClick(Form.PresetComboBox, Qt::LeftButton);
  QCOMPARE(QApplication::focusWidget(), Form.CeilingEdit);
  QCOMPARE(Window.Messages.ErrorBoxes.size(), 3);
  QCOMPARE(Form.CeilingEdit->text(), "3");
}

void TestLoudnessPage::startedCommand_data() {
  QTest::addColumn<int>("preset");
  QTest::addColumn<QString>("target"); // typed over the preset's, when not empty
  QTest::addColumn<QString>("ceiling");
  QTest::addColumn<bool>("ticked");
  QTest::addColumn<QStringList>("options");
  QTest::newRow("first preset") << 0 << ""
                                << "" << false << QStringList{"/U=-16", "/P=-1"};
  QTest::newRow("EBU R 128, int 16") << 2 << ""
                                     << "" << true << QStringList{"/U=-23", "/P=-1", "/T=2"};
  QTest::newRow("ATSC A/85") << 3 << ""
                             << "" << false << QStringList{"/U=-24", "/P=-2"};
  QTest::newRow("typed, passed as typed")
      << 1 << " -18.5"
      << "-0.50" << false << QStringList{"/U= -18.5", "/P=-0.50"};
}

// What the start seam receives with the loudness page: the page's two options after the paths,
// then the type, in the line and in the argument vector; the preview shows the same.
void TestLoudnessPage::startedCommand() {
  QFETCH(int, preset);
  QFETCH(QString, target);
  QFETCH(QString, ceiling);
  QFETCH(bool, ticked);
  QFETCH(QStringList, options);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  const QString In = Window.Dir.filePath("in.wav"), Out = Window.Dir.filePath("out.wav");
  QVERIFY(Touch(In));
  Form.InputEdit->setText(In);
  Form.OutputEdit->setText(Out);
  ClickPage(Form, Form.LoudnessTabSheet);
  Form.PresetComboBox->setCurrentIndex(preset);
  if (!target.isEmpty())
    TypeInto(Form, Form.TargetEdit, target);
  if (!ceiling.isEmpty())
    TypeInto(Form, Form.CeilingEdit, ceiling);
  if (ticked)
    QTest::mouseClick(Form.TypeCheckBox, Qt::LeftButton);
  QTest::mouseClick(Form.GoBitBtn, Qt::LeftButton);
  QCOMPARE(Window.Messages.Count(), 0);
  QCOMPARE(Window.Starter.Lines, QStringList{Window.Quoted() + " /I=\"" + In + "\" /O=\"" + Out +
                                             "\" " + options.join(' ')});
  const QStringList Arguments =
      QStringList{Window.ConsolePath(), "/I=" + In, "/O=" + Out} + options;
  QCOMPARE(Window.Starter.Arguments, QList<QStringList>{Arguments});
  QStringList Lowered;
  for (QString Option : options)
    Lowered << Option.replace(1, 1, Option[1].toLower());
  QCOMPARE(Window.Preview().mid(3), Lowered);
}

// The manual and automatic pages make what they made before the loudness page came.
void TestLoudnessPage::otherPagesUnchanged() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  ClickPage(Form, Form.LoudnessTabSheet);
  QCOMPARE(Window.Preview().mid(3), QStringList({"/u=-16", "/p=-1"}));
  ClickPage(Form, Form.ManualTabSheet);
  QCOMPARE(Window.Preview().mid(3), QStringList({"/b=5", "/l=0.95"}));
  ClickPage(Form, Form.AutoTabSheet);
  QCOMPARE(Window.Preview().mid(3), QStringList({"/a=-6", "/m=-0.5"}));
  QCOMPARE(Window.Preview().size(), 5);
}

QTEST_MAIN(TestLoudnessPage)
#include "tst_loudness_page.moc"
