// The loudness page: its preset list fills the target loudness and the true-peak ceiling, typing
// switches it to Custom, which keeps the values shown; both fields are range-checked like the
// other number fields; the run's folder, album, report and overwrite boxes in every mode; the
// dual mono box and the output container; the options reach the preview and the start.
#include "FakeSeams.h"
#include "LoudnessPresets.h"
#include "OutputContainers.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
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

bool Click(QAbstractButton* Button) {
  if (!Button)
    return false;
  QTest::mouseClick(Button, Qt::LeftButton);
  return true;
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
  void typingSwitchesToCustom_data();
  void typingSwitchesToCustom();
  void rangeChecks_data();
  void rangeChecks();
  void refusedEntry();
  void rangeBoxOnceWhilePresetsArePicked();
  void startedCommand_data();
  void startedCommand();
  void folderAlbumReport_data();
  void folderAlbumReport();
  void folderRunsInEveryMode();
  void folderGoChecks_data();
  void folderGoChecks();
  void otherPagesUnchanged();
  void containerChoice_data();
  void containerChoice();
  void containerFollowsOutputName();
};

void TestLoudnessPage::firstDisplay() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  TLoudnessPage& Page = *Form.LoudnessTabSheet;
  QCOMPARE(Form.SelectPageControl->indexOf(&Page), 2);
  QCOMPARE(Form.SelectPageControl->tabText(2), "&Loudness");
  QCOMPARE(PresetCaptions(), Captions);
  QStringList Items;
  for (int Index = 0; Index < Page.PresetComboBox->count(); ++Index)
    Items << Page.PresetComboBox->itemText(Index);
  QCOMPARE(Items, Captions);
  QCOMPARE(Page.PresetComboBox->currentIndex(), 0);
  QCOMPARE(Page.TargetEdit->text(), "-16");
  QCOMPARE(Page.CeilingEdit->text(), "-1");
  QCOMPARE(Page.TargetLabel->text(), "LUFS");
  QCOMPARE(Page.CeilingLabel->text(), "dBTP");
  // The run's boxes are the window's, outside the pages, unticked; the album greyed.
  QCOMPARE(Form.FolderCheckBox->text(), "Fol&ders");
  QCOMPARE(Form.AlbumCheckBox->text(), "Al&bum");
  QCOMPARE(Form.ReportCheckBox->text(), "&Report");
  QCOMPARE(Form.OverwriteCheckBox->text(), "Over&write");
  for (QCheckBox* Box :
       {Form.FolderCheckBox, Form.AlbumCheckBox, Form.ReportCheckBox, Form.OverwriteCheckBox}) {
    QVERIFY(!Box->isChecked());
    QVERIFY(!Form.SelectPageControl->isAncestorOf(Box));
  }
  QVERIFY(!Form.AlbumCheckBox->isEnabled());
  QCOMPARE(Page.ContainerLabel->text(), "&Container");
  QCOMPARE(Page.ContainerLabel->buddy(), Page.ContainerComboBox);
  QStringList Containers;
  for (int Index = 0; Index < Page.ContainerComboBox->count(); ++Index)
    Containers << Page.ContainerComboBox->itemText(Index);
  QCOMPARE(Containers, QStringList({"as the output's name", "WAV", "FLAC", "AIFF", "W64", "CAF",
                                    "MP3", "Opus", "Ogg"}));
  QCOMPARE(Page.ContainerComboBox->currentIndex(), 0);
  QCOMPARE(Page.DualMonoCheckBox->text(), "D&ual mono");
  QVERIFY(!Page.DualMonoCheckBox->isChecked());
  // The auto page stays the one shown at start.
  QCOMPARE(Form.SelectPageControl->currentWidget(), Form.AutoTabSheet);
  QCOMPARE(Window.Preview().mid(3), QStringList({"/A=-6", "/M=-0.5"}));
  // Every control of the page lies inside it.
  QVERIFY(Window.Show());
  Form.SelectPageControl->setCurrentWidget(&Page);
  for (QWidget* Control : std::initializer_list<QWidget*>{
           Page.PresetComboBox, Page.TargetEdit, Page.TargetLabel, Page.CeilingEdit,
           Page.CeilingLabel, Page.ContainerLabel, Page.ContainerComboBox, Page.DualMonoCheckBox})
    QVERIFY2(Page.rect().contains(Control->geometry()), qPrintable(Control->objectName()));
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
  TLoudnessPage& Page = *Form.LoudnessTabSheet;
  QVERIFY(Window.Show());
  ClickPage(Form, &Page);
  TypeInto(Form, Page.TargetEdit, "-30");
  TypeInto(Form, Page.CeilingEdit, "-3");
  QCOMPARE(Page.PresetComboBox->currentIndex(), CustomPreset);
  Page.PresetComboBox->setCurrentIndex(preset);
  QCOMPARE(Page.TargetEdit->text(), target);
  QCOMPARE(Page.CeilingEdit->text(), ceiling);
  QCOMPARE(Window.Preview().mid(3), QStringList({"/U=" + target, "/P=" + ceiling}));
  const QString Caption = Page.PresetComboBox->currentText();
  QVERIFY(Caption.contains(QStringLiteral("(%1 LUFS, %2 dBTP)").arg(target, ceiling)));
  QCOMPARE(Window.Messages.Count(), 0);
}

// The list answers the keyboard like any list box: Down chooses the next preset.
void TestLoudnessPage::presetByKeyboard() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  TLoudnessPage& Page = *Form.LoudnessTabSheet;
  QVERIFY(Window.Show());
  ClickPage(Form, &Page);
  QTest::mouseClick(Page.TargetEdit, Qt::LeftButton);
  QTest::keyClick(Page.TargetEdit, Qt::Key_Backtab);
  QCOMPARE(QApplication::focusWidget(), Page.PresetComboBox);
  QTest::keyClick(Page.PresetComboBox, Qt::Key_Down);
  QTest::keyClick(Page.PresetComboBox, Qt::Key_Down);
  QCOMPARE(Page.PresetComboBox->currentIndex(), 2);
  QCOMPARE(Window.Preview().mid(3), QStringList({"/U=-23", "/P=-1"}));
  QCOMPARE(Window.Messages.Count(), 0);
}

// Choosing Custom keeps what the fields show, whether a preset filled them or they were typed;
// choosing a preset again fills its own numbers.
void TestLoudnessPage::customKeepsFields() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  TLoudnessPage& Page = *Form.LoudnessTabSheet;
  QVERIFY(Window.Show());
  ClickPage(Form, &Page);
  Page.PresetComboBox->setCurrentIndex(3);
  Page.PresetComboBox->setCurrentIndex(CustomPreset);
  QCOMPARE(Page.TargetEdit->text(), "-24");
  QCOMPARE(Page.CeilingEdit->text(), "-2");
  QCOMPARE(Window.Preview().mid(3), QStringList({"/U=-24", "/P=-2"}));

  TypeInto(Form, Page.TargetEdit, "-19");
  Page.PresetComboBox->setCurrentIndex(0);
  QCOMPARE(Page.TargetEdit->text(), "-16");
  QCOMPARE(Page.CeilingEdit->text(), "-1");
  TypeInto(Form, Page.CeilingEdit, "-1.5");
  // Chosen by the keyboard, as a user does: the list's last entry.
  Page.PresetComboBox->setFocus();
  QTest::keyClick(Page.PresetComboBox, Qt::Key_End);
  QCOMPARE(Page.PresetComboBox->currentIndex(), CustomPreset);
  QCOMPARE(Page.TargetEdit->text(), "-16");
  QCOMPARE(Page.CeilingEdit->text(), "-1.5");
  QCOMPARE(Window.Messages.Count(), 0);
}

void TestLoudnessPage::typingSwitchesToCustom_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<bool>("ceiling"); // the field typed into: the ceiling, else the target
  QTest::addColumn<QString>("typed");
  QTest::newRow("target off every preset") << 0 << false << "-15";
  QTest::newRow("ceiling off every preset") << 2 << true << "-1.5";
  QTest::newRow("target of another preset") << 0 << false << "-14";
  QTest::newRow("ceiling of another preset") << 3 << true << "-1";
  QTest::newRow("the preset's own number retyped") << 1 << false << "-14";
  QTest::newRow("same number written otherwise") << 0 << false << "-16.0";
  QTest::newRow("no number") << 0 << true << "-1 dB";
  QTest::newRow("emptied") << 0 << false << "";
  QTest::newRow("out of range") << 2 << false << "-50";
}

// Typing in a field that a preset filled switches the list to Custom, whatever the numbers now
// make, and leaves the typed text and the other field as they are.
void TestLoudnessPage::typingSwitchesToCustom() {
  QFETCH(int, start);
  QFETCH(bool, ceiling);
  QFETCH(QString, typed);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  TLoudnessPage& Page = *Form.LoudnessTabSheet;
  QVERIFY(Window.Show());
  Page.PresetComboBox->setCurrentIndex(start);
  QLineEdit* Edit = ceiling ? Page.CeilingEdit : Page.TargetEdit;
  QLineEdit* Other = ceiling ? Page.TargetEdit : Page.CeilingEdit;
  const QString OtherText = Other->text();
  TypeInto(Form, Edit, typed);
  QCOMPARE(Page.PresetComboBox->currentIndex(), CustomPreset);
  QCOMPARE(Edit->text(), typed);
  QCOMPARE(Other->text(), OtherText);
  QCOMPARE(Window.Preview().value(ceiling ? 4 : 3), (ceiling ? "/P=" : "/U=") + typed);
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
  const bool Target = Edit == Form.LoudnessTabSheet->TargetEdit;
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

// Entering a field with a refused text is refused too, and a click on the list, a check box or
// another page is not carried out while the field being left is refused. The box tells it once
// for the text: the further attempts are refused without it.
void TestLoudnessPage::refusedEntry() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  TLoudnessPage& Page = *Form.LoudnessTabSheet;
  QVERIFY(Window.Show());
  ClickPage(Form, &Page);
  Page.CeilingEdit->setText("3");
  QTest::mouseClick(Page.CeilingEdit, Qt::LeftButton);
  QCOMPARE(Window.Messages.ErrorBoxes, QStringList{"Value not in range [-9; 0]."});
  QCOMPARE(QApplication::focusWidget(), Page.CeilingEdit);
  QCOMPARE(Form.CeilingValue, 3.0);

  ClickPage(Form, Form.ManualTabSheet);
  QCOMPARE(Form.SelectPageControl->currentWidget(), &Page);
  QTest::mouseClick(Page.PresetComboBox, Qt::LeftButton);
  QCOMPARE(QApplication::focusWidget(), Page.CeilingEdit);
  QTest::mouseClick(Form.FolderCheckBox, Qt::LeftButton);
  QVERIFY(!Form.FolderCheckBox->isChecked());
  QCOMPARE(QApplication::focusWidget(), Page.CeilingEdit);
  QCOMPARE(Window.Messages.ErrorBoxes.size(), 1);
  QCOMPARE(Page.CeilingEdit->text(), "3");
}

// A bad target typed, then the preset list clicked again and again: the box tells the refusal
// once, each click is refused, and the text waits for its correction; corrected, the list takes
// the click, and a new bad text is told again.
void TestLoudnessPage::rangeBoxOnceWhilePresetsArePicked() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  TLoudnessPage& Page = *Form.LoudnessTabSheet;
  QVERIFY(Window.Show());
  ClickPage(Form, &Page);
  TypeInto(Form, Page.TargetEdit, "-50");
  for (int Click = 0; Click < 3; ++Click) {
    QTest::mouseClick(Page.PresetComboBox, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), Page.TargetEdit);
  }
  QCOMPARE(Window.Messages.ErrorBoxes, QStringList{"Value not in range [-40; -5]."});
  QCOMPARE(Page.TargetEdit->text(), "-50");
  QCOMPARE(Page.PresetComboBox->currentIndex(), CustomPreset);

  TypeInto(Form, Page.TargetEdit, "-20");
  Page.PresetComboBox->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(Page.PresetComboBox, Qt::Key_Home);
  QCOMPARE(Page.TargetEdit->text(), "-16");
  TypeInto(Form, Page.TargetEdit, "-50");
  QTest::mouseClick(Page.PresetComboBox, Qt::LeftButton);
  QCOMPARE(Window.Messages.ErrorBoxes.size(), 2);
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
  TLoudnessPage& Page = *Form.LoudnessTabSheet;
  QVERIFY(Window.Show());
  const QString In = Window.Dir.filePath("in.wav"), Out = Window.Dir.filePath("out.wav");
  QVERIFY(Touch(In));
  Form.InputEdit->setText(In);
  Form.OutputEdit->setText(Out);
  ClickPage(Form, &Page);
  Page.PresetComboBox->setCurrentIndex(preset);
  if (!target.isEmpty())
    TypeInto(Form, Page.TargetEdit, target);
  if (!ceiling.isEmpty())
    TypeInto(Form, Page.CeilingEdit, ceiling);
  if (ticked)
    QTest::mouseClick(Form.TypeCheckBox, Qt::LeftButton);
  QTest::mouseClick(Form.GoBitBtn, Qt::LeftButton);
  QCOMPARE(Window.Messages.Count(), 0);
  QCOMPARE(Window.Starter.Lines, QStringList{Window.Quoted() + " /I=\"" + In + "\" /O=\"" + Out +
                                             "\" " + options.join(' ')});
  const QStringList Arguments =
      QStringList{Window.ConsolePath(), "/I=" + In, "/O=" + Out} + options;
  QCOMPARE(Window.Starter.Arguments, QList<QStringList>{Arguments});
  QCOMPARE(Window.Preview().mid(3), options);
}

void TestLoudnessPage::folderAlbumReport_data() {
  QTest::addColumn<QStringList>("clicks"); // check boxes clicked in this order
  QTest::addColumn<bool>("folders");
  QTest::addColumn<QStringList>("flags"); // after /U= and /P=, upper case as started
  QTest::newRow("report, file run") << QStringList{"ReportCheckBox"} << false << QStringList{"/R"};
  QTest::newRow("folders") << QStringList{"FolderCheckBox"} << true << QStringList{};
  QTest::newRow("album") << QStringList{"FolderCheckBox", "AlbumCheckBox"} << true
                         << QStringList{"/G"};
  QTest::newRow("album and report")
      << QStringList{"ReportCheckBox", "FolderCheckBox", "AlbumCheckBox"} << true
      << QStringList{"/G", "/R"};
  QTest::newRow("album left ticked, folders unticked")
      << QStringList{"FolderCheckBox", "AlbumCheckBox", "FolderCheckBox"} << false << QStringList{};
  QTest::newRow("album, type int 24")
      << QStringList{"FolderCheckBox", "AlbumCheckBox", "TypeCheckBox", "int 24"} << true
      << QStringList{"/G", "/T=3"};
  QTest::newRow("overwrite") << QStringList{"OverwriteCheckBox"} << false << QStringList{"/Y"};
  QTest::newRow("folders, report, overwrite")
      << QStringList{"OverwriteCheckBox", "FolderCheckBox", "ReportCheckBox"} << true
      << QStringList{"/R", "/Y"};
  QTest::newRow("dual mono") << QStringList{"DualMonoCheckBox"} << false << QStringList{"/D"};
  QTest::newRow("dual mono unticked again")
      << QStringList{"DualMonoCheckBox", "DualMonoCheckBox"} << false << QStringList{};
  QTest::newRow("dual mono, album, report, type int 24")
      << QStringList{"ReportCheckBox", "FolderCheckBox", "DualMonoCheckBox",
                     "AlbumCheckBox",  "TypeCheckBox",   "int 24"}
      << true << QStringList{"/D", "/G", "/R", "/T=3"};
}

// The check boxes, clicked as a user does: the folder box turns /I= into /F= and enables the
// album box, the album adds /G only with folders, the report adds /R, the overwrite box /Y, the
// dual mono box /D after the page's targets; the preview shows exactly the command started, one
// argument a line.
void TestLoudnessPage::folderAlbumReport() {
  QFETCH(QStringList, clicks);
  QFETCH(bool, folders);
  QFETCH(QStringList, flags);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  TLoudnessPage& Page = *Form.LoudnessTabSheet;
  QVERIFY(Window.Show());
  const QString In = Window.Dir.filePath(folders ? "recordings" : "in.wav");
  const QString Out = Window.Dir.filePath(folders ? "loud" : "out.wav");
  QVERIFY(folders ? QDir(Window.Dir.path()).mkdir("recordings") : Touch(In));
  Form.InputEdit->setText(In);
  Form.OutputEdit->setText(Out);
  ClickPage(Form, &Page);
  for (const QString& Name : clicks)
    QVERIFY(Click(Name == "int 24" ? Form.TypeRadioGroup->Item(2)
                                   : Form.findChild<QAbstractButton*>(Name)));
  QCOMPARE(Form.AlbumCheckBox->isEnabled(), Form.FolderCheckBox->isChecked());
  QCOMPARE(Form.AlbumCheckBox->isChecked(), clicks.contains("AlbumCheckBox"));
  QCOMPARE(Page.DualMonoCheckBox->isChecked(), clicks.count("DualMonoCheckBox") == 1);
  QTest::mouseClick(Form.GoBitBtn, Qt::LeftButton);
  QCOMPARE(Window.Messages.Count(), 0);

  const QString InOption = folders ? "/F=" : "/I=";
  const QStringList Options = QStringList{"/U=-16", "/P=-1"} + flags;
  QCOMPARE(Window.Starter.Lines, QStringList{Window.Quoted() + " " + InOption + "\"" + In +
                                             "\" /O=\"" + Out + "\" " + Options.join(' ')});
  const QStringList Arguments =
      QStringList{Window.ConsolePath(), InOption + In, "/O=" + Out} + Options;
  QCOMPARE(Window.Starter.Arguments, QList<QStringList>{Arguments});
  QCOMPARE(Window.Preview(),
           QStringList({Window.Quoted(), InOption + "\"" + In + "\"", "/O=\"" + Out + "\""}) +
               Options);
}

// A folder run in every mode: with the folder box ticked the paths are folders on every page,
// with the folder dialogs and names; the album counts in automatic and loudness mode only, and
// is greyed on the manual page; unticked, the paths are files again.
void TestLoudnessPage::folderRunsInEveryMode() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  Form.InputEdit->setText("/music/set");
  Form.OutputEdit->setText("/music/loud");
  for (QCheckBox* Box : {Form.FolderCheckBox, Form.AlbumCheckBox, Form.ReportCheckBox})
    QTest::mouseClick(Box, Qt::LeftButton);
  const auto Name = [](QWidget* Control) {
    return QAccessible::queryAccessibleInterface(Control)->text(QAccessible::Name);
  };
  const auto BrowseBoth = [&] {
    Window.Dialogs.Shown.clear();
    Form.InputButton->click();
    Form.OutputButton->click();
    return Window.Dialogs.Shown;
  };
  const QStringList Paths{"/F=\"/music/set\"", "/O=\"/music/loud\""};
  const struct {
    QWidget* Page;
    QStringList Options;
    bool Album;
  } Pages[] = {{Form.ManualTabSheet, {"/B=5", "/L=0.95", "/R"}, false},
               {Form.AutoTabSheet, {"/A=-6", "/M=-0.5", "/G", "/R"}, true},
               {Form.LoudnessTabSheet, {"/U=-16", "/P=-1", "/G", "/R"}, true}};
  for (const auto& Case : Pages) {
    ClickPage(Form, Case.Page);
    const QByteArray Page = Case.Page->objectName().toLatin1();
    QVERIFY2(BrowseBoth() == (QList<QFileDialog*>{Form.InputFolderDialog, Form.OutputFolderDialog}),
             Page);
    QCOMPARE(Name(Form.InputEdit), "Input folder");
    QCOMPARE(Name(Form.OutputEdit), "Output folder");
    QCOMPARE(Form.AlbumCheckBox->isEnabled(), Case.Album);
    QCOMPARE(Window.Preview().mid(1), Paths + Case.Options);
  }

  QTest::mouseClick(Form.FolderCheckBox, Qt::LeftButton);
  QVERIFY(!Form.AlbumCheckBox->isEnabled());
  QCOMPARE(BrowseBoth(), (QList<QFileDialog*>{Form.OpenDialog, Form.SaveDialog}));
  QCOMPARE(Name(Form.InputEdit), "Input file");
  QCOMPARE(Name(Form.OutputEdit), "Output file");
  QCOMPARE(Window.Preview().mid(1),
           QStringList({"/I=\"/music/set\"", "/O=\"/music/loud\"", "/U=-16", "/P=-1", "/R"}));
  for (QFileDialog* Dialog : {Form.InputFolderDialog, Form.OutputFolderDialog})
    QCOMPARE(Dialog->fileMode(), QFileDialog::Directory);
  QCOMPARE(Form.InputFolderDialog->windowTitle(), "Input folder");
  QCOMPARE(Form.OutputFolderDialog->windowTitle(), "Output folder");
}

void TestLoudnessPage::folderGoChecks_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("output");
  QTest::addColumn<QString>("message"); // empty: started
  // Paths below "@" are inside the test's temporary folder, which holds the folder "set" with
  // the file "in.wav" in it.
  QTest::newRow("input folder missing") << "@/none"
                                        << "@/loud"
                                        << "Input folder \"@/none\" does not exist.";
  QTest::newRow("input is a file") << "@/set/in.wav"
                                   << "@/loud"
                                   << "Input folder \"@/set/in.wav\" is a file, not a folder.";
  QTest::newRow("output is a file") << "@/set"
                                    << "@/set/in.wav"
                                    << "Output folder \"@/set/in.wav\" is a file, not a folder.";
  QTest::newRow("output folder made by the run") << "@/set"
                                                 << "@/loud"
                                                 << "";
  QTest::newRow("output folder exists") << "@/set"
                                        << "@"
                                        << "";
  QTest::newRow("output with a trailing slash") << "@/set/"
                                                << "@/loud/"
                                                << "";
  QTest::newRow("output's parent missing") << "@/set"
                                           << "@/gone/loud"
                                           << "Output path \"@/gone\" does not exist.";
  QTest::newRow("output without folder") << "@/set"
                                         << "loud"
                                         << "Output path \"\" does not exist.";
}

// Go with folders: the input must be a folder; the output folder may be missing, since ampcon
// makes it, but the folder it goes into must exist.
void TestLoudnessPage::folderGoChecks() {
  QFETCH(QString, input);
  QFETCH(QString, output);
  QFETCH(QString, message);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  const QString Dir = Window.Dir.path();
  QVERIFY(QDir(Dir).mkdir("set"));
  QVERIFY(Touch(Dir + "/set/in.wav"));
  Form.SelectPageControl->setCurrentWidget(Form.LoudnessTabSheet);
  Form.FolderCheckBox->setChecked(true);
  Form.InputEdit->setText(input.replace("@", Dir));
  Form.OutputEdit->setText(output.replace("@", Dir));
  Form.GoBitBtn->click();
  QCOMPARE(Window.Messages.Messages,
           message.isEmpty() ? QStringList() : QStringList{message.replace("@", Dir)});
  QCOMPARE(Window.Starter.Lines.size(), message.isEmpty() ? 1 : 0);
}

// The manual and automatic pages make what they made before the loudness page came.
void TestLoudnessPage::otherPagesUnchanged() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  ClickPage(Form, Form.LoudnessTabSheet);
  QCOMPARE(Window.Preview().mid(3), QStringList({"/U=-16", "/P=-1"}));
  ClickPage(Form, Form.ManualTabSheet);
  QCOMPARE(Window.Preview().mid(3), QStringList({"/B=5", "/L=0.95"}));
  ClickPage(Form, Form.AutoTabSheet);
  QCOMPARE(Window.Preview().mid(3), QStringList({"/A=-6", "/M=-0.5"}));
  QCOMPARE(Window.Preview().size(), 5);
}

namespace {

// Chooses the list's entry by the keyboard, as a user does: Home, then Down to the entry.
void ChooseContainer(TLoudnessPage& Page, int Index) {
  Page.ContainerComboBox->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(Page.ContainerComboBox, Qt::Key_Home);
  for (int Step = 0; Step < Index; ++Step)
    QTest::keyClick(Page.ContainerComboBox, Qt::Key_Down);
}

} // namespace

void TestLoudnessPage::containerChoice_data() {
  QTest::addColumn<QString>("output"); // below the test's folder; empty: none
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<QString>("result");
  QTest::addColumn<QString>("shown"); // the entry the list shows afterwards
  QTest::newRow("WAV to FLAC") << "out.wav"
                               << "FLAC"
                               << "out.flac"
                               << "FLAC";
  QTest::newRow("ending added") << "out"
                                << "Opus"
                                << "out.opus"
                                << "Opus";
  QTest::newRow("other ending replaced") << "take.1.rf64"
                                         << "CAF"
                                         << "take.1.caf"
                                         << "CAF";
  QTest::newRow("back to WAV") << "out.MP3"
                               << "WAV"
                               << "out.wav"
                               << "WAV";
  QTest::newRow("the name as it is") << "out.flac"
                                     << "as the output's name"
                                     << "out.flac"
                                     << "as the output's name";
  QTest::newRow("no output name") << ""
                                  << "Ogg"
                                  << ""
                                  << "as the output's name";
}

// Choosing a container gives the output's name its ending; the preview and the started command
// carry the new name. The first entry leaves the name alone, and without a name the list goes
// back to it.
void TestLoudnessPage::containerChoice() {
  QFETCH(QString, output);
  QFETCH(QString, chosen);
  QFETCH(QString, result);
  QFETCH(QString, shown);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  TLoudnessPage& Page = *Form.LoudnessTabSheet;
  QVERIFY(Window.Show());
  const QString In = Window.Dir.filePath("in.wav");
  QVERIFY(Touch(In));
  Form.InputEdit->setText(In);
  const auto Below = [&](const QString& Name) {
    return Name.isEmpty() ? Name : Window.Dir.filePath(Name);
  };
  Form.OutputEdit->setText(Below(output));
  ClickPage(Form, &Page);
  ChooseContainer(Page, int(ContainerCaptions().indexOf(chosen)));
  QCOMPARE(Form.OutputEdit->text(), Below(result));
  QCOMPARE(Page.ContainerComboBox->currentText(), shown);
  QCOMPARE(Window.Preview().value(2), "/O=\"" + Below(result) + "\"");
  QTest::mouseClick(Form.GoBitBtn, Qt::LeftButton);
  if (result.isEmpty()) {
    QVERIFY(Window.Starter.Arguments.isEmpty());
    return;
  }
  QCOMPARE(Window.Messages.Count(), 0);
  const QStringList Arguments{Window.ConsolePath(), "/I=" + In, "/O=" + Below(result), "/U=-16",
                              "/P=-1"};
  QCOMPARE(Window.Starter.Arguments, QList<QStringList>{Arguments});
  QCOMPARE(Window.Starter.Lines, QStringList{Window.Preview().join(' ')});
}

// The list follows the output's name as typed or browsed, without renaming it; in a folder run,
// whose outputs keep their names, it is greyed and renames nothing.
void TestLoudnessPage::containerFollowsOutputName() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  TLoudnessPage& Page = *Form.LoudnessTabSheet;
  QVERIFY(Window.Show());
  ClickPage(Form, &Page);
  Form.OutputEdit->setFocus(Qt::OtherFocusReason);
  QTest::keyClicks(Form.OutputEdit, "/music/take.aif");
  QCOMPARE(Page.ContainerComboBox->currentText(), "as the output's name");
  QTest::keyClick(Form.OutputEdit, Qt::Key_F);
  QCOMPARE(Page.ContainerComboBox->currentText(), "AIFF");
  QCOMPARE(Form.OutputEdit->text(), "/music/take.aiff");
  Window.Dialogs.Answer = "/music/take.W64";
  Form.OutputButton->click();
  QCOMPARE(Page.ContainerComboBox->currentText(), "W64");
  QCOMPARE(Form.OutputEdit->text(), "/music/take.W64");

  QTest::mouseClick(Form.FolderCheckBox, Qt::LeftButton);
  QVERIFY(!Page.ContainerComboBox->isEnabled());
  QCOMPARE(Page.ContainerComboBox->currentIndex(), 0);
  ChooseContainer(Page, 2);
  QCOMPARE(Form.OutputEdit->text(), "/music/take.W64");
  QTest::mouseClick(Form.FolderCheckBox, Qt::LeftButton);
  QVERIFY(Page.ContainerComboBox->isEnabled());
  QCOMPARE(Page.ContainerComboBox->currentText(), "W64");
}

QTEST_MAIN(TestLoudnessPage)
#include "tst_loudness_page.moc"
