// The window: its controls, the first display, the preview, Go's enablement and checks, the
// type box, the pages, the browse buttons and the missing console program.
#include "FakeSeams.h"
#include "ProgramStart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace ampwin;
using test::TWindow;

namespace {

// Clicks the middle of a page button with a real mouse event, so that the page changes as it does
// for a user. Index is 0 for Manual, 1 for Auto and 2 for Loudness.
void ClickPage(TGUIForm& Form, int Index) {
  QTabBar* Bar = Form.SelectPageControl->tabBar();
  QTest::mouseClick(Bar, Qt::LeftButton, {}, Bar->tabRect(Index).center());
}

// Creates an empty file, or empties one that exists, and closes it when File goes out of scope.
// The result is false if the folder is missing or not writable, so callers wrap it in QVERIFY.
bool Touch(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::WriteOnly);
}

} // namespace

// Each test has its own TWindow with its own settings, dialogs, messages and starter to look into.
// Tests that must see stored settings again reopen the window inside the same TWindow.
class TestGUIForm : public QObject {
  Q_OBJECT
private slots:
  void controls_data();
  void controls();
  void firstDisplay();
  void resizing_data();
  void resizing();
  void lastPageReopened_data();
  void lastPageReopened();
  void settingsReopened_data();
  void settingsReopened();
  void settingUnderProgramNames();
  void previewFollowsFields_data();
  void previewFollowsFields();
  void goEnablement_data();
  void goEnablement();
  void typeBoxAndGroup();
  void pageSwitchKeepsTexts();
  void browse_data();
  void browse();
  void dialogs();
  void missingConsoleAtCreation();
  void consoleRemovedWhileOpen();
  void goChecks_data();
  void goChecks();
  void goExamples_data();
  void goExamples();
  void hostileTextsReachArguments();
  void twoClicksTwoRuns();
};

// The kind is a Qt base class, so a control of a derived class passes too. The text is compared
// with its ampersand, which fixes the accelerator letter as well as the caption.
void TestGUIForm::controls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QString>("text");
  QTest::newRow("InputButton") << "InputButton"
                               << "QPushButton"
                               << "GUIForm"
                               << "&Input";
  QTest::newRow("OutputButton") << "OutputButton"
                                << "QPushButton"
                                << "GUIForm"
                                << "&Output";
  QTest::newRow("InputEdit") << "InputEdit"
                             << "QLineEdit"
                             << "GUIForm"
                             << "";
  QTest::newRow("OutputEdit") << "OutputEdit"
                              << "QLineEdit"
                              << "GUIForm"
                              << "";
  QTest::newRow("TypeRadioGroup") << "TypeRadioGroup"
                                  << "QGroupBox"
                                  << "GUIForm"
                                  << " Output type ";
  QTest::newRow("TypeCheckBox") << "TypeCheckBox"
                                << "QCheckBox"
                                << "GUIForm"
                                << "Custom output &type";
  QTest::newRow("GoBitBtn") << "GoBitBtn"
                            << "QPushButton"
                            << "GUIForm"
                            << "&Go!";
  // The text column is empty for the memo, the frames, the page control and the preset list,
  // because the test reads no text from those kinds. It says nothing about what they show.
  QTest::newRow("CmdLineMemo") << "CmdLineMemo"
                               << "QPlainTextEdit"
                               << "GUIForm"
                               << "";
  QTest::newRow("Bevel") << "Bevel"
                         << "QFrame"
                         << "GUIForm"
                         << "";
  QTest::newRow("Panel1") << "Panel1"
                          << "QFrame"
                          << "GUIForm"
                          << "";
  QTest::newRow("SelectPageControl") << "SelectPageControl"
                                     << "QTabWidget"
                                     << "Panel1"
                                     << "";
  // From here on the parent is a page. The labels and fields must be direct children of their
  // page, not of some container laid between them.
  QTest::newRow("BoostLabel") << "BoostLabel"
                              << "QLabel"
                              << "ManualTabSheet"
                              << "Boost factor";
  QTest::newRow("LimitLabel") << "LimitLabel"
                              << "QLabel"
                              << "ManualTabSheet"
                              << "Limit factor";
  QTest::newRow("BoostEdit") << "BoostEdit"
                             << "QLineEdit"
                             << "ManualTabSheet"
                             << "5";
  QTest::newRow("LimitEdit") << "LimitEdit"
                             << "QLineEdit"
                             << "ManualTabSheet"
                             << "0.95";
  QTest::newRow("AvgLabel") << "AvgLabel"
                            << "QLabel"
                            << "AutoTabSheet"
                            << "Average dB";
  QTest::newRow("MaxLabel") << "MaxLabel"
                            << "QLabel"
                            << "AutoTabSheet"
                            << "Maximum dB";
  QTest::newRow("AvgEdit") << "AvgEdit"
                           << "QLineEdit"
                           << "AutoTabSheet"
                           << "-6";
  QTest::newRow("MaxEdit") << "MaxEdit"
                           << "QLineEdit"
                           << "AutoTabSheet"
                           << "-0.5";
  QTest::newRow("PresetComboBox") << "PresetComboBox"
                                  << "QComboBox"
                                  << "LoudnessTabSheet"
                                  << "";
  QTest::newRow("TargetEdit") << "TargetEdit"
                              << "QLineEdit"
                              << "LoudnessTabSheet"
                              << "-16";
  QTest::newRow("TargetLabel") << "TargetLabel"
                               << "QLabel"
                               << "LoudnessTabSheet"
                               << "LUFS";
  QTest::newRow("CeilingEdit") << "CeilingEdit"
                               << "QLineEdit"
                               << "LoudnessTabSheet"
                               << "-1";
  QTest::newRow("CeilingLabel") << "CeilingLabel"
                                << "QLabel"
                                << "LoudnessTabSheet"
                                << "dBTP";
  // The letters D, B, R and W must differ from those in use elsewhere in the window: I, O, T and G
  // here, M, A and L on the pages, F, 2, 3 and 4 in the type group. Qt treats a shared letter as
  // ambiguous, and it then clicks neither control.
  QTest::newRow("FolderCheckBox") << "FolderCheckBox"
                                  << "QCheckBox"
                                  << "GUIForm"
                                  << "Fol&ders";
  QTest::newRow("AlbumCheckBox") << "AlbumCheckBox"
                                 << "QCheckBox"
                                 << "GUIForm"
                                 << "Al&bum";
  QTest::newRow("ReportCheckBox") << "ReportCheckBox"
                                  << "QCheckBox"
                                  << "GUIForm"
                                  << "&Report";
  QTest::newRow("OverwriteCheckBox") << "OverwriteCheckBox"
                                     << "QCheckBox"
                                     << "GUIForm"
                                     << "Over&write";
}

void TestGUIForm::controls() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QString, parent);
  QFETCH(QString, text);
  // The window is not shown here, so the controls, their parents and their texts must be complete
  // once the form is created.
  TWindow Window;
  auto* Widget = Window.Form->findChild<QWidget*>(name);
  QVERIFY(Widget);
  QVERIFY(Widget->inherits(kind.toLatin1()));
  QCOMPARE(Widget->parentWidget()->objectName(), parent);
  // Stays empty for a kind that none of the branches reads, which then matches the empty text of
  // its row. A row that gives such a control a text would fail until a branch for its kind is
  // added.
  QString Shown;
  // QAbstractButton covers the push buttons and the check boxes, so one branch serves both.
  if (auto* Button = qobject_cast<QAbstractButton*>(Widget))
    Shown = Button->text();
  else if (auto* Edit = qobject_cast<QLineEdit*>(Widget))
    Shown = Edit->text();
  else if (auto* Label = qobject_cast<QLabel*>(Widget))
    Shown = Label->text();
  else if (auto* Group = qobject_cast<QGroupBox*>(Widget))
    Shown = Group->title();
  QCOMPARE(Shown, text);
}

void TestGUIForm::firstDisplay() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  // The title keeps its text, whatever else the window gains.
  QCOMPARE(Form.windowTitle(), "Intermediate GUI for Ampliva CLI");
  QCOMPARE(Form.InputEdit->text(), QString());
  QCOMPARE(Form.OutputEdit->text(), QString());
  // With nothing stored, the automatic page is the one shown, although it is the second in the
  // row.
  QCOMPARE(Form.SelectPageControl->currentWidget(), Form.AutoTabSheet);
  QCOMPARE(Form.SelectPageControl->tabText(0), "&Manual");
  QCOMPARE(Form.SelectPageControl->tabText(1), "&Auto");
  QCOMPARE(Form.SelectPageControl->tabText(2), "&Loudness");
  // The three page buttons fit the page control, without scroll buttons.
  QVERIFY(Form.SelectPageControl->tabBar()->tabRect(2).right() < Form.SelectPageControl->width());
  QVERIFY(!Form.TypeCheckBox->isChecked());
  QVERIFY(!Form.TypeRadioGroup->isEnabled());
  // An item is chosen even while the group is disabled, so that ticking the type box has an output
  // type to show at once: item 1, the 16 bit integer.
  QCOMPARE(Form.TypeRadioGroup->ItemIndex(), 1);
  QStringList Items;
  for (int Index = 0; Index < 4; ++Index)
    Items << Form.TypeRadioGroup->Item(Index)->text();
  QCOMPARE(Items, QStringList({"&float (single)", "int 16 b (&2 B)", "int 24 b (&3 B)",
                               "int 32 b (&4 B)"}));
  // Column by column: float above int 16, int 24 beside float.
  QVERIFY(Form.TypeRadioGroup->Item(1)->y() > Form.TypeRadioGroup->Item(0)->y());
  QCOMPARE(Form.TypeRadioGroup->Item(2)->y(), Form.TypeRadioGroup->Item(0)->y());
  // Go is disabled because both paths are still empty.
  QVERIFY(!Form.GoBitBtn->isEnabled());
  QCOMPARE(QApplication::focusWidget(), Form.InputButton);
  // Without a ticked type box the preview has five lines: the quoted program, the input, the
  // output and the two options of the current page. Empty paths still show their option with a
  // pair of quotes. Other tests index into this order.
  QCOMPARE(Window.Preview(),
           QStringList({Window.Quoted(), "/I=\"\"", "/O=\"\"", "/A=-6", "/M=-0.5"}));
  QCOMPARE(Window.Messages.Count(), 0);
}

void TestGUIForm::resizing_data() {
  QTest::addColumn<QSize>("asked"); // an empty size: the window's first size
  // A default QSize is -1 by -1 and so not valid, which is how the test knows to leave the window
  // alone.
  QTest::newRow("first size") << QSize();
  // Smaller than the minimum in both directions, so the window must stop at its minimum size
  // instead.
  QTest::newRow("below the minimum") << QSize(100, 80);
  QTest::newRow("wide and tall") << QSize(1000, 700);
}

// The window can be resized within a minimum that shows every control whole: the controls keep
// their places relative to each other, the path fields and the preview take the room gained, the
// type check box stays across the group's top border, and the preset list shows whole names.
void TestGUIForm::resizing() {
  QFETCH(QSize, asked);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  // The minimum must be below the maximum in both directions; equal sizes would make the window a
  // fixed one.
  QVERIFY(Form.minimumSize().width() < Form.maximumSize().width());
  QVERIFY(Form.minimumSize().height() < Form.maximumSize().height());
  QVERIFY(!(Form.windowFlags() & Qt::MSWindowsFixedSizeDialogHint));
  QVERIFY(Window.Show());
  const QSize First = Form.size();
  // Taken before the resize, to show later that Go keeps its width and the room gained goes
  // elsewhere.
  const int GoWidth = Form.GoBitBtn->width();
  if (asked.isValid()) {
    Form.resize(asked);
    // The window system may apply a new size later, so the comparison is retried for a while.
    // expandedTo takes the larger number in each direction, so 100 by 80 becomes the minimum size
    // and 1000 by 700 stays if the minimum is below it.
    QTRY_COMPARE(Form.size(), asked.expandedTo(Form.minimumSize()));
  }
  QVERIFY(Form.width() >= Form.minimumSize().width());
  // The preset list is measured at the end, and its page has to be the current one to get its
  // layout.
  Form.SelectPageControl->setCurrentWidget(Form.LoudnessTabSheet);

  // The page control lies inside the panel, so its own geometry counts from the panel's corner.
  // Mapping to the form puts all controls into the same coordinates before they are compared with
  // the form's rectangle.
  const auto At = [&](QWidget* Control) {
    return QRect(Control->mapTo(&Form, QPoint(0, 0)), Control->size());
  };
  QWidget* const Controls[] = {
      Form.InputButton, Form.OutputButton,   Form.InputEdit,        Form.OutputEdit,
      Form.Panel1,      Form.TypeRadioGroup, Form.GoBitBtn,         Form.Bevel,
      Form.CmdLineMemo, Form.TypeCheckBox,   Form.SelectPageControl};
  for (QWidget* Control : Controls) {
    QVERIFY2(Form.rect().contains(At(Control)), qPrintable(Control->objectName()));
    // Being inside the window is not enough: a control squeezed below its minimum hint would be
    // inside and still cut its text.
    QVERIFY2(Control->width() >= Control->minimumSizeHint().width(),
             qPrintable(Control->objectName()));
  }
  // No two controls of the window overlap but the check box on the group's border.
  for (QWidget* One : Controls)
    for (QWidget* Other : Controls)
      if (One != Other && One->parentWidget() == &Form && Other->parentWidget() == &Form &&
          !(One == Form.TypeCheckBox || Other == Form.TypeCheckBox))
        QVERIFY2(!One->geometry().intersects(Other->geometry()),
                 qPrintable(One->objectName() + " over " + Other->objectName()));
  // Both rectangles count from the same parent. The box must start above the group's top edge and
  // end below it, and stay between the group's left and right edges.
  const QRect Box = Form.TypeCheckBox->geometry(), Group = Form.TypeRadioGroup->geometry();
  QVERIFY(Box.top() < Group.top() && Box.bottom() > Group.top());
  QVERIFY(Box.left() > Group.left() && Box.right() < Group.right());
  QVERIFY(Form.TypeCheckBox->width() >= Form.TypeCheckBox->sizeHint().width());

  // Rows and columns as laid out: paths, then mode panel, type and Go, then the preview.
  QCOMPARE(Form.InputButton->y(), Form.InputEdit->y());
  // In Qt, right() and bottom() name the last pixel inside a rectangle, not the first one after
  // it. Being smaller than the neighbour's start therefore means no shared pixel, while touching
  // edges would still pass.
  QVERIFY(Form.InputButton->geometry().right() < Form.InputEdit->x());
  QVERIFY(Form.OutputButton->y() > Form.InputButton->geometry().bottom());
  QVERIFY(Form.Panel1->y() > Form.OutputEdit->geometry().bottom());
  QVERIFY(Form.Panel1->geometry().right() < Form.TypeRadioGroup->x());
  QVERIFY(Form.TypeRadioGroup->geometry().right() < Form.GoBitBtn->x());
  QVERIFY(Form.Bevel->y() > Form.Panel1->geometry().bottom());
  QVERIFY(Form.CmdLineMemo->y() > Form.Bevel->y());
  QCOMPARE(Form.GoBitBtn->width(), GoWidth);
  QVERIFY(Form.GoBitBtn->height() >= 81);
  // The paths and the preview span the window; what it gains goes to them.
  QCOMPARE(Form.InputEdit->geometry().right(), Form.width() - 9);
  QCOMPARE(Form.CmdLineMemo->geometry().right(), Form.width() - 9);
  QCOMPARE(Form.CmdLineMemo->geometry().bottom(), Form.height() - 9);
  // Applies to the large size, and just when that is wider than the first size. The preview must
  // then have grown past its minimum height.
  if (asked.isValid() && asked.width() > First.width())
    QVERIFY(Form.CmdLineMemo->height() > Form.CmdLineMemo->minimumHeight());
  // The preview's longest command fits without scrolling: eight lines.
  QVERIFY(Form.CmdLineMemo->height() >= 8 * Form.CmdLineMemo->fontMetrics().lineSpacing());

  // The preset list shows every caption whole.
  QComboBox* List = Form.LoudnessTabSheet->PresetComboBox;
  // The style is asked how much of the list's width is left for the text once the frame and the
  // arrow are taken off. The option must describe the list as it is, with its size and font and
  // not editable, or the style would answer for another look.
  QStyleOptionComboBox Option;
  Option.initFrom(List);
  Option.editable = false;
  Option.subControls = QStyle::SC_All;
  const int Room =
      List->style()
          ->subControlRect(QStyle::CC_ComboBox, &Option, QStyle::SC_ComboBoxEditField, List)
          .width();
  // Every caption is measured, not just the current one, because a longer one may be chosen later.
  for (int Index = 0; Index < List->count(); ++Index)
    QVERIFY2(List->fontMetrics().horizontalAdvance(List->itemText(Index)) <= Room,
             qPrintable(List->itemText(Index)));
  QVERIFY(Form.LoudnessTabSheet->rect().contains(List->geometry()));
}

void TestGUIForm::lastPageReopened_data() {
  QTest::addColumn<int>("page"); // clicked before the window is closed; -1: none
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("reopened");
  QTest::newRow("manual") << 0 << "Manual"
                          << "ManualTabSheet";
  QTest::newRow("loudness") << 2 << "Loudness"
                            << "LoudnessTabSheet";
  QTest::newRow("back to auto") << 1 << "Auto"
                                << "AutoTabSheet";
  // The empty name stands for a page the user never changed. The test then expects Auto to be
  // stored all the same.
  QTest::newRow("never changed") << -1 << ""
                                 << "AutoTabSheet";
}

// The window opens on the page last used, stored by its caption; the page's options follow it
// into the first preview.
void TestGUIForm::lastPageReopened() {
  QFETCH(int, page);
  QFETCH(QString, stored);
  QFETCH(QString, reopened);
  TWindow Window;
  QVERIFY(Window.Show());
  if (page >= 0) {
    // Another page first, so that the click is a change.
    Window.Form->SelectPageControl->setCurrentIndex(page == 0 ? 2 : 0);
    ClickPage(*Window.Form, page);
  }
  QCOMPARE(Window.Settings.value("page").toString(), stored.isEmpty() ? "Auto" : stored);
  // From here on the form is reached through Window.Form again, so that the checks look at the
  // reopened window and not at the one before it.
  Window.Reopen();
  QCOMPARE(Window.Form->SelectPageControl->currentWidget()->objectName(), reopened);
  QCOMPARE(Window.Preview().size(), 5);
  // The first page option tells which page feeds the preview: /B= for Manual, /U= for Loudness,
  // and /A= for Auto, which covers both the click back to it and the row without a click.
  QCOMPARE(Window.Preview()[3].left(3), page == 0 ? "/B=" : page == 2 ? "/U=" : "/A=");
  QCOMPARE(Window.Messages.Count(), 0);

  // A stored name of no page opens the automatic page.
  Window.Settings.setValue("page", "Nothing");
  Window.Reopen();
  QCOMPARE(Window.Form->SelectPageControl->currentWidget(), Window.Form->AutoTabSheet);
}

void TestGUIForm::settingsReopened_data() {
  QTest::addColumn<bool>("folders");
  QTest::addColumn<int>("preset");           // chosen from the list
  QTest::addColumn<QString>("target");       // typed over it, when not empty: Custom
  QTest::addColumn<QStringList>("reopened"); // the preview after the program, on reopening
  // The third preset puts -23 and -1 into the preview. With the folder box unticked the input goes
  // under /I=.
  QTest::newRow("files, EBU R 128")
      << false << 2 << ""
      << QStringList{"/I=\"/a b/in.wav\"", "/O=\"/a b/out.wav\"", "/U=-23", "/P=-1"};
  // The folder box changes the input's option from /I= to /F= and leaves the output's as it is.
  // The fourth preset brings its own ceiling, -2.
  QTest::newRow("folders, ATSC A/85")
      << true << 3 << ""
      << QStringList{"/F=\"/a b/in.wav\"", "/O=\"/a b/out.wav\"", "/U=-24", "/P=-2"};
  // Typing -18.5 over the second preset's target makes it Custom. The ceiling was not touched, so
  // -1 stays from that preset and must come back together with the typed target.
  QTest::newRow("custom, typed") << false << 1 << "-18.5"
                                 << QStringList{"/I=\"/a b/in.wav\"", "/O=\"/a b/out.wav\"",
                                                "/U=-18.5", "/P=-1"};
}

// The paths, the folder box, the preset (or Custom with its texts) and the page come back at
// the next start, as the user left them.
void TestGUIForm::settingsReopened() {
  QFETCH(bool, folders);
  QFETCH(int, preset);
  QFETCH(QString, target);
  QFETCH(QStringList, reopened);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  // The paths are typed key by key, because setText does not count as editing by the user in Qt:
  // it sends no textEdited signal.
  QTest::keyClicks(Form.InputEdit, "/a b/in.wav");
  QTest::keyClicks(Form.OutputEdit, "/a b/out.wav");
  if (folders)
    QTest::mouseClick(Form.FolderCheckBox, Qt::LeftButton);
  ClickPage(Form, 2);
  Form.LoudnessTabSheet->PresetComboBox->setCurrentIndex(preset);
  if (!target.isEmpty()) {
    QLineEdit* Edit = Form.LoudnessTabSheet->TargetEdit;
    Edit->setFocus();
    // The typing must replace the preset's number. Without the selection the new digits would be
    // added to the old ones.
    Edit->selectAll();
    QTest::keyClicks(Edit, target);
  }
  // Read before the window is reopened, and after the typing, so that it holds the name of the
  // preset or Custom, whichever the row led to.
  const QString Caption = Form.LoudnessTabSheet->PresetComboBox->currentText();
  Window.Reopen();
  TGUIForm& Again = *Window.Form;
  QCOMPARE(Again.SelectPageControl->currentWidget(), Again.LoudnessTabSheet);
  QCOMPARE(Again.LoudnessTabSheet->PresetComboBox->currentText(), Caption);
  QCOMPARE(Again.FolderCheckBox->isChecked(), folders);
  // The program is skipped and the rest compared whole, so neither a lost option nor an added one
  // goes unseen.
  QCOMPARE(Window.Preview().mid(1), reopened);
  QCOMPARE(Window.Messages.Count(), 0);

  // A preset the list no longer holds leaves the first one.
  Window.Settings.setValue("preset", "Gone (-1 LUFS, -1 dBTP)");
  // A stored name that fits no entry must not leave the list without a choice. The first preset is
  // taken with its own numbers, -16 and -1, also in the row that had -18.5 stored as Custom.
  Window.Reopen();
  QCOMPARE(Window.Form->LoudnessTabSheet->PresetComboBox->currentIndex(), 0);
  QCOMPARE(Window.Preview().mid(3, 2), QStringList({"/U=-16", "/P=-1"}));
}

// The program keeps its setting under its own names: $XDG_CONFIG_HOME/Ampliva/ampwin.conf.
void TestGUIForm::settingUnderProgramNames() {
  QTemporaryDir Home;
  // Set before any QSettings is made here, since the path does not apply to objects that exist
  // already. The temporary folder also keeps the user's own configuration out of the test.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Home.path());
  // The names have to be in place before the next line: a QSettings made without arguments takes
  // the organization and application names that are set at that moment.
  SetProgramNames();
  QSettings Settings;
  QCOMPARE(Settings.fileName(), Home.filePath("Ampliva/ampwin.conf"));
  QCOMPARE(Settings.status(), QSettings::NoError);
}

// The line counts from 0 with the program, so 1 is the input, 2 the output, and 3 and 4 are the
// options of the automatic page, which is the current one in a new window.
void TestGUIForm::previewFollowsFields_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("line");
  QTest::addColumn<QString>("shown");
  // Quotes inside a path are shown as they are, without an escape, within the pair that the
  // preview puts around the path.
  QTest::newRow("input with blanks and quote")
      << "InputEdit"
      << "/my \"best\" take.wav" << 1 << "/I=\"/my \"best\" take.wav\"";
  QTest::newRow("output single blank") << "OutputEdit"
                                       << " " << 2 << "/O=\" \"";
  // The preview does not judge a number: the blank in front and the letter behind are shown as
  // typed. An emptied field, in the next row, keeps its line with nothing after the sign.
  QTest::newRow("avg as typed") << "AvgEdit"
                                << " -7x" << 3 << "/A= -7x";
  QTest::newRow("max emptied") << "MaxEdit"
                               << "" << 4 << "/M=";
}

void TestGUIForm::previewFollowsFields() {
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(int, line);
  QFETCH(QString, shown);
  TWindow Window;
  Window.Form->findChild<QLineEdit*>(field)->setText(text);
  QCOMPARE(Window.Preview().value(line), shown);
  // No text, not even an empty one, may add or drop a line.
  QCOMPARE(Window.Preview().size(), 5);
}

void TestGUIForm::goEnablement_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("output");
  QTest::addColumn<bool>("enabled");
  QTest::newRow("input only") << "a.wav"
                              << "" << false;
  QTest::newRow("output only") << ""
                               << "b.wav" << false;
  QTest::newRow("both") << "a.wav"
                        << "b.wav" << true;
  // A blank counts as text: the paths are not trimmed before Go is enabled.
  QTest::newRow("single blanks") << " "
                                 << " " << true;
}

void TestGUIForm::goEnablement() {
  QFETCH(QString, input);
  QFETCH(QString, output);
  QFETCH(bool, enabled);
  TWindow Window;
  // Typing an empty text sends no key, so in the rows with one empty path the field is never
  // touched.
  QTest::keyClicks(Window.Form->InputEdit, input);
  QTest::keyClicks(Window.Form->OutputEdit, output);
  QCOMPARE(Window.Form->GoBitBtn->isEnabled(), enabled);
  // The output is filled first, so that the cleared input alone must be enough to disable Go
  // again, whatever the row had left behind.
  Window.Form->OutputEdit->setText("b.wav");
  Window.Form->InputEdit->clear();
  QVERIFY(!Window.Form->GoBitBtn->isEnabled());
}

void TestGUIForm::typeBoxAndGroup() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  QTest::mouseClick(Form.TypeCheckBox, Qt::LeftButton);
  QVERIFY(Form.TypeRadioGroup->isEnabled());
  // The item chosen beforehand, the 16 bit integer, enters the command as /T=2. The type option
  // comes last, after the page's two options, and is the sixth line.
  QCOMPARE(Window.Preview().last(), "/T=2");
  QTest::mouseClick(Form.TypeRadioGroup->Item(0), Qt::LeftButton);
  QCOMPARE(Window.Preview().last(), "/T=f");
  QCOMPARE(Window.Preview().size(), 6);
  // Unticking takes the type option out of the command and disables the group, but must not reset
  // the chosen item.
  QTest::mouseClick(Form.TypeCheckBox, Qt::LeftButton);
  QVERIFY(!Form.TypeRadioGroup->isEnabled());
  QCOMPARE(Window.Preview().size(), 5);
  // The item survives for the next ticking.
  QTest::mouseClick(Form.TypeCheckBox, Qt::LeftButton);
  QCOMPARE(Window.Preview().last(), "/T=f");
}

void TestGUIForm::pageSwitchKeepsTexts() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  // Changed on the automatic page and looked for again after the round trip. In between, the
  // preview must show the manual page's own texts, 5 and 0.95, and none of the automatic ones.
  Form.AutoTabSheet->AvgEdit->setText("-7");
  ClickPage(Form, 0);
  QCOMPARE(Form.SelectPageControl->currentWidget(), Form.ManualTabSheet);
  QCOMPARE(Window.Preview().mid(3), QStringList({"/B=5", "/L=0.95"}));
  ClickPage(Form, 1);
  QCOMPARE(Window.Preview().mid(3), QStringList({"/A=-7", "/M=-0.5"}));
  QCOMPARE(Form.ManualTabSheet->BoostEdit->text(), "5");
}

void TestGUIForm::browse_data() {
  QTest::addColumn<bool>("output");
  QTest::addColumn<QString>("preset");
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<QString>("result");
  const QString Here = QDir::currentPath();
  // A relative name is completed from the current folder and then cleaned: "sub/../x.wav" becomes
  // x.wav in that folder, without a folder named sub having to exist.
  QTest::newRow("input, relative") << false << "old.wav"
                                   << "sub/../x.wav" << Here + "/x.wav";
  QTest::newRow("output, absolute") << true << ""
                                    << "/tmp/./a/b.wav"
                                    << "/tmp/a/b.wav";
  // Choosing the name that is already there still changes the text, from the relative name to the
  // full path.
  QTest::newRow("same name again") << false << "in.wav"
                                   << "in.wav" << Here + "/in.wav";
}

void TestGUIForm::browse() {
  QFETCH(bool, output);
  QFETCH(QString, preset);
  QFETCH(QString, chosen);
  QFETCH(QString, result);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QLineEdit* Edit = output ? Form.OutputEdit : Form.InputEdit;
  QPushButton* Button = output ? Form.OutputButton : Form.InputButton;
  Edit->setText(preset);
  // Answer is what the dialog seam gives back as the chosen file. It has to be set before the
  // click, because the click runs the dialog and takes over the result in one go.
  Window.Dialogs.Answer = chosen;
  Button->click();
  // The dialog starts from the text that is in the field, and it gets that text as typed, before
  // any completion to a full path.
  QCOMPARE(Window.Dialogs.Presets, QStringList{preset});
  QCOMPARE(Window.Dialogs.Shown.value(0), output ? Form.SaveDialog : Form.OpenDialog);
  QCOMPARE(Edit->text(), result);
  QCOMPARE(Window.Preview()[output ? 2 : 1], (output ? "/O=\"" : "/I=\"") + result + "\"");
  // Without an answer the dialog counts as cancelled. The second click must leave the field with
  // the earlier result rather than empty it.
  Window.Dialogs.Answer.reset();
  Button->click();
  QCOMPARE(Edit->text(), result);
}

// The dialogs the buttons show, as the seam receives them: every container ampcon reads (for
// the input) or writes (for the output) in one filter, then WAVE alone, then all files; a name
// typed without an ending gets .wav.
void TestGUIForm::dialogs() {
  TWindow Window;
  // The input comes first, then the output. The loop below relies on this order when it pairs the
  // dialogs with the two pattern lists.
  Window.Form->InputButton->click();
  Window.Form->OutputButton->click();
  QCOMPARE(Window.Dialogs.Shown,
           (QList<QFileDialog*>{Window.Form->OpenDialog, Window.Form->SaveDialog}));
  // The reading list has *.wave and *.oga, which the writing list lacks, and the order of the
  // endings differs too. The order matters, since the patterns are joined into one text and
  // compared as such.
  const QStringList Read{"*.wav", "*.wave", "*.rf64", "*.w64", "*.aif",  "*.aiff", "*.aifc",
                         "*.caf", "*.flac", "*.ogg",  "*.oga", "*.opus", "*.mp3"};
  const QStringList Written{"*.wav", "*.w64",  "*.rf64", "*.aif",  "*.aiff", "*.aifc",
                            "*.caf", "*.flac", "*.mp3",  "*.opus", "*.ogg"};
  const QStringList Patterns[] = {Read, Written};
  for (int Index = 0; Index < 2; ++Index) {
    QFileDialog* Dialog = Window.Dialogs.Shown[Index];
    QCOMPARE(Dialog->nameFilters(), QStringList({"Audio files (" + Patterns[Index].join(' ') + ")",
                                                 "WAVE files (*.wav)", "All files (*)"}));
    // The filter with all the audio endings must be the one selected at first, not just the first
    // in the list.
    QCOMPARE(Dialog->selectedNameFilter(), Dialog->nameFilters().first());
    QCOMPARE(Dialog->defaultSuffix(), "wav");
  }
  QCOMPARE(Window.Form->OpenDialog->windowTitle(), "Input audio file");
  QCOMPARE(Window.Form->OpenDialog->fileMode(), QFileDialog::ExistingFile);
  QCOMPARE(Window.Form->SaveDialog->windowTitle(), "Output audio file");
  QCOMPARE(Window.Form->SaveDialog->acceptMode(), QFileDialog::AcceptSave);
}

void TestGUIForm::missingConsoleAtCreation() {
  // The false creates the window without a console program. The check is therefore due at
  // creation, before anything is shown or typed.
  TWindow Window(false);
  QCOMPARE(Window.Messages.Missing,
           QStringList{"Command Line Interface version of Ampliva not found.\n\n"
                       "Expected file location:\n" +
                       Window.ConsolePath()});
  // The request to end goes to the host seam, which notes the code 1, so the test can go on and
  // compare it.
  QCOMPARE(Window.Host.ExitCodes, QList<int>{1});
}

void TestGUIForm::consoleRemovedWhileOpen() {
  TWindow Window;
  QVERIFY(Window.Show());
  // A first key with the program in place must not ask for an exit. This shows that the later exit
  // comes from the removal and not from typing as such.
  QTest::keyClicks(Window.Form->InputEdit, "a");
  QVERIFY(Window.Host.ExitCodes.isEmpty());
  QVERIFY(QFile::remove(Window.ConsolePath()));
  // A folder of that name does not count as the program.
  QVERIFY(QDir(Window.Dir.path()).mkdir("ampcon"));
  // The check runs again on a change of text, so one more key is enough to notice that the program
  // is gone. It must be told once.
  QTest::keyClicks(Window.Form->InputEdit, "b");
  QCOMPARE(Window.Messages.Missing.size(), 1);
  QVERIFY(Window.Messages.Missing[0].endsWith("\n" + Window.ConsolePath()));
  QCOMPARE(Window.Host.ExitCodes, QList<int>{1});
}

void TestGUIForm::goChecks_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("output");
  // Held as int so that the rows need no further type known to Qt's test data. Rows that end
  // before the start have 0 there, and nothing reads it.
  QTest::addColumn<int>("startResult");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("started");
  // Paths below "@" are inside the test's temporary folder, which holds in.wav.
  QTest::newRow("input missing") << "@/none.wav"
                                 << "@/out.wav" << 0 << "Input file \"@/none.wav\" does not exist."
                                 << false;
  QTest::newRow("input is a folder")
      << "@"
      << "@/out.wav" << 0 << "Input file \"@\" is a folder, not a file." << false;
  QTest::newRow("output is a folder")
      << "@/in.wav"
      << "@" << 0 << "Output file \"@\" is a folder, not a file." << false;
  // A bare file name has no folder part, and the empty part is refused as a path that does not
  // exist. It is not looked up in the current folder, which is why the message shows two quotes
  // with nothing between.
  QTest::newRow("output without folder")
      << "@/in.wav"
      << "out.wav" << 0 << "Output path \"\" does not exist." << false;
  QTest::newRow("output folder missing")
      << "@/in.wav"
      << "@/gone/out.wav" << 0 << "Output path \"@/gone\" does not exist." << false;
  // An output that exists raises no message and no question, even when it is the input file
  // itself. The run starts.
  QTest::newRow("output exists") << "@/in.wav"
                                 << "@/in.wav" << int(TStartResult::Started) << "" << true;
  // In these rows the start is tried once and the starter reports a failure, so started is true
  // although a message follows.
  QTest::newRow("start: resources")
      << "@/in.wav"
      << "@/o.wav" << int(TStartResult::NoResources) << "Could not start process." << true;
  QTest::newRow("start: file") << "@/in.wav"
                               << "@/o.wav" << int(TStartResult::FileNotFound)
                               << "EXE file not found." << true;
  QTest::newRow("start: path") << "@/in.wav"
                               << "@/o.wav" << int(TStartResult::PathNotFound)
                               << "Path to EXE file not found." << true;
  QTest::newRow("start: executable") << "@/in.wav"
                                     << "@/o.wav" << int(TStartResult::BadExecutable)
                                     << "EXE file was no windows executable." << true;
}

void TestGUIForm::goChecks() {
  QFETCH(QString, input);
  QFETCH(QString, output);
  QFETCH(int, startResult);
  QFETCH(QString, message);
  QFETCH(bool, started);
  TWindow Window;
  // Made for every row, also for those that name another input, so that in the output rows the
  // input cannot be what is refused.
  QVERIFY(Touch(Window.Dir.filePath("in.wav")));
  const QString Dir = Window.Dir.path();
  Window.Starter.Result = TStartResult(startResult);
  // replace changes input itself, so the last comparison is against the full path. The row with
  // "@" alone becomes the temporary folder.
  Window.Form->InputEdit->setText(input.replace("@", Dir));
  Window.Form->OutputEdit->setText(output.replace("@", Dir));
  // click() presses the button without moving the focus, so the checks of the paths and of the
  // start are met here without those of the number fields.
  Window.Form->GoBitBtn->click();
  QCOMPARE(Window.Messages.Messages,
           message.isEmpty() ? QStringList() : QStringList{message.replace("@", Dir)});
  QCOMPARE(Window.Starter.Lines.size(), started ? 1 : 0);
  QCOMPARE(Window.Form->InputEdit->text(), input);
}

void TestGUIForm::goExamples_data() {
  QTest::addColumn<bool>("manual");
  QTest::addColumn<QString>("tail");
  // The leading blank lets the tail be added straight to the command line.
  QTest::newRow("manual, float") << true << " /B=5 /L=0.95 /T=f";
  QTest::newRow("auto, start values") << false << " /A=-6 /M=-0.5";
}

void TestGUIForm::goExamples() {
  QFETCH(bool, manual);
  QFETCH(QString, tail);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  const QString In = Window.Dir.filePath("in.wav"), Out = Window.Dir.filePath("out.wav");
  QVERIFY(Touch(In));
  Form.InputEdit->setText(In);
  Form.OutputEdit->setText(Out);
  // The type box has to be ticked before the item is clicked, since the group is disabled until
  // then.
  if (manual) {
    ClickPage(Form, 0);
    QTest::mouseClick(Form.TypeCheckBox, Qt::LeftButton);
    QTest::mouseClick(Form.TypeRadioGroup->Item(0), Qt::LeftButton);
  }
  QTest::mouseClick(Form.GoBitBtn, Qt::LeftButton);
  // The line puts quotes around the program and the paths. The argument list below holds the same
  // values without quotes, as the program is to receive them.
  QCOMPARE(Window.Starter.Lines,
           QStringList{Window.Quoted() + " /I=\"" + In + "\" /O=\"" + Out + "\"" + tail});
  QStringList Arguments{Window.ConsolePath(), "/I=" + In, "/O=" + Out};
  // The leading blank is cut off before the split, or the list would begin with an empty argument.
  // " /A=-6 /M=-0.5" gives "/A=-6" and "/M=-0.5".
  Arguments << tail.mid(1).split(' ');
  QCOMPARE(Window.Starter.Arguments, QList<QStringList>{Arguments});
  // The preview is the started line, one argument a line.
  QCOMPARE(Window.Preview().join(' '), Window.Starter.Lines[0]);
  QCOMPARE(Window.Messages.Count(), 0);
}

// Blanks, quotes and shell signs must arrive unchanged, each text within its one argument. A start
// that went through a shell, or that split the command line again, would break these values apart.
void TestGUIForm::hostileTextsReachArguments() {
  TWindow Window;
  const QString Folder = Window.Dir.filePath("a \"b\" $(touch pwned); `id` 'c'");
  // The folder really exists under this name, because Go checks the output's folder and the input
  // file before it starts anything.
  QVERIFY(QDir().mkpath(Folder));
  const QString In = Folder + "/in $HOME;.wav", Out = Folder + "/out `x`\".wav";
  QVERIFY(Touch(In));
  Window.Form->InputEdit->setText(In);
  Window.Form->OutputEdit->setText(Out);
  // This is no number, but click() takes no focus from the field, so no exit check refuses it and
  // it goes into the arguments as it stands.
  Window.Form->AutoTabSheet->AvgEdit->setText("-6; rm -rf ~");
  Window.Form->GoBitBtn->click();
  const QStringList Expected{Window.ConsolePath(), "/I=" + In, "/O=" + Out, "/A=-6; rm -rf ~",
                             "/M=-0.5"};
  QCOMPARE(Window.Starter.Arguments, QList<QStringList>{Expected});
}

void TestGUIForm::twoClicksTwoRuns() {
  TWindow Window;
  QVERIFY(Touch(Window.Dir.filePath("in.wav")));
  Window.Form->InputEdit->setText(Window.Dir.filePath("in.wav"));
  Window.Form->OutputEdit->setText(Window.Dir.filePath("out.wav"));
  Window.Form->GoBitBtn->click();
  // The second click follows at once, with nothing reset in between. Go must still be enabled
  // after a start, and the same fields must give the same line again.
  Window.Form->GoBitBtn->click();
  QCOMPARE(Window.Starter.Lines.size(), 2);
  QCOMPARE(Window.Starter.Lines[0], Window.Starter.Lines[1]);
}

QTEST_MAIN(TestGUIForm)
#include "tst_gui_form.moc"
