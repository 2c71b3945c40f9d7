// What a screen reader announces for the window's controls, read through QAccessible as an
// assistive technology reads it: every control that takes the focus has a name; the number
// fields are named by their labels and described with their meaning, unit and range; the page
// buttons, the output types and the loudness page's check boxes have names of their own.
#include "FakeSeams.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace ampwin;
using test::TWindow;

namespace {

QString Announced(QObject* Control, QAccessible::Text Kind) {
  QAccessibleInterface* Interface = QAccessible::queryAccessibleInterface(Control);
  return Interface ? Interface->text(Kind) : QString();
}

QString NameOf(const QWidget* Widget) {
  return Widget->objectName().isEmpty() ? QString::fromLatin1(Widget->metaObject()->className())
                                        : Widget->objectName();
}

} // namespace

class TestAccessibility : public QObject {
  Q_OBJECT
private slots:
  void everyFocusableControlHasAName();
  void controls_data();
  void controls();
  void numberFieldsAreToldApart();
  void pageButtons();
  void presetList();
};

void TestAccessibility::everyFocusableControlHasAName() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  QStringList Found, Unnamed;
  for (QWidget* Widget : Form.findChildren<QWidget*>()) {
    // The file dialogs are windows of their own, Qt's, not controls of this window.
    if (Widget->window() != &Form || Widget->focusPolicy() == Qt::NoFocus)
      continue;
    Found << NameOf(Widget);
    if (Announced(Widget, QAccessible::Name).trimmed().isEmpty())
      Unnamed << NameOf(Widget);
  }
  QVERIFY2(Unnamed.isEmpty(), qPrintable(QStringLiteral("without a name: ") + Unnamed.join(u' ')));
  // The walk saw the window's controls, those of the hidden pages and the disabled group and
  // album box too.
  for (QWidget* Control : std::initializer_list<QWidget*>{Form.InputButton,
                                                          Form.OutputButton,
                                                          Form.InputEdit,
                                                          Form.OutputEdit,
                                                          Form.TypeRadioGroup->Item(0),
                                                          Form.TypeRadioGroup->Item(3),
                                                          Form.TypeCheckBox,
                                                          Form.GoBitBtn,
                                                          Form.CmdLineMemo,
                                                          Form.SelectPageControl->tabBar(),
                                                          Form.ManualTabSheet->BoostEdit,
                                                          Form.ManualTabSheet->LimitEdit,
                                                          Form.AutoTabSheet->AvgEdit,
                                                          Form.AutoTabSheet->MaxEdit,
                                                          Form.LoudnessTabSheet->PresetComboBox,
                                                          Form.LoudnessTabSheet->TargetEdit,
                                                          Form.LoudnessTabSheet->CeilingEdit,
                                                          Form.LoudnessTabSheet->ContainerComboBox,
                                                          Form.LoudnessTabSheet->DualMonoCheckBox,
                                                          Form.FolderCheckBox,
                                                          Form.AlbumCheckBox,
                                                          Form.ReportCheckBox,
                                                          Form.OverwriteCheckBox})
    QVERIFY2(Found.contains(NameOf(Control)), qPrintable(NameOf(Control)));
}

void TestAccessibility::controls_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("described"); // words the description holds; none: no check
  QTest::newRow("input button") << "InputButton"
                                << "Input" << QStringList{"input file"};
  QTest::newRow("output button") << "OutputButton"
                                 << "Output" << QStringList{"output file"};
  QTest::newRow("input field") << "InputEdit"
                               << "Input file" << QStringList{"read"};
  QTest::newRow("output field") << "OutputEdit"
                                << "Output file" << QStringList{"write"};
  QTest::newRow("boost") << "BoostEdit"
                         << "Boost factor"
                         << QStringList{"Manual mode", "amplified", "from 1 to 10"};
  QTest::newRow("limit") << "LimitEdit"
                         << "Limit factor"
                         << QStringList{"Manual mode", "full scale", "from 0.5 to 1"};
  QTest::newRow("average") << "AvgEdit"
                           << "Average dB"
                           << QStringList{"Automatic mode", "average", "decibels",
                                          "from -12 to -3"};
  QTest::newRow("maximum") << "MaxEdit"
                           << "Maximum dB"
                           << QStringList{"Automatic mode", "ceiling", "decibels", "from -3 to 0"};
  QTest::newRow("target") << "TargetEdit"
                          << "Target loudness, LUFS"
                          << QStringList{"Loudness mode", "integrated loudness", "LUFS",
                                         "from -40 to -5"};
  QTest::newRow("ceiling") << "CeilingEdit"
                           << "True-peak ceiling, dBTP"
                           << QStringList{"Loudness mode", "true peak", "dBTP", "from -9 to 0"};
  QTest::newRow("folders") << "FolderCheckBox"
                           << "Folders"
                           << QStringList{"Input and Output name folders", "audio file"};
  QTest::newRow("dual mono") << "DualMonoCheckBox"
                             << "Dual mono" << QStringList{"mono input", "both loudspeakers"};
  QTest::newRow("album") << "AlbumCheckBox"
                         << "Album" << QStringList{"folders only", "one curve", "relative"};
  QTest::newRow("report") << "ReportCheckBox"
                          << "Report" << QStringList{"terminal", "loudness", "input", "output"};
  QTest::newRow("overwrite") << "OverwriteCheckBox"
                             << "Overwrite" << QStringList{"replaced", "without asking"};
  QTest::newRow("type box") << "TypeCheckBox"
                            << "Custom output type" << QStringList{"sample type", "input"};
  QTest::newRow("type group") << "TypeRadioGroup"
                              << "Output type" << QStringList{};
  QTest::newRow("go") << "GoBitBtn"
                      << "Go" << QStringList{"ampcon", "terminal"};
  QTest::newRow("preview") << "CmdLineMemo"
                           << "Command line preview" << QStringList{"Go", "read only"};
  QTest::newRow("pages") << "SelectPageControl"
                         << "Mode" << QStringList{"Manual", "Auto", "Loudness"};
}

void TestAccessibility::controls() {
  QFETCH(QString, control);
  QFETCH(QString, name);
  QFETCH(QStringList, described);
  TWindow Window;
  auto* Control = Window.Form->findChild<QWidget*>(control);
  QVERIFY(Control);
  QCOMPARE(Announced(Control, QAccessible::Name), name);
  const QString Description = Announced(Control, QAccessible::Description);
  for (const QString& Words : described)
    QVERIFY2(Description.contains(Words),
             qPrintable(QStringLiteral("«%1» lacks «%2»").arg(Description, Words)));
}

// Each number field is announced by the text of the label shown above it, and no two alike; the
// four output types likewise by their captions, with the sample format described.
void TestAccessibility::numberFieldsAreToldApart() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  const std::pair<QLineEdit*, QLabel*> Fields[] = {
      {Form.ManualTabSheet->BoostEdit, Form.ManualTabSheet->BoostLabel},
      {Form.ManualTabSheet->LimitEdit, Form.ManualTabSheet->LimitLabel},
      {Form.AutoTabSheet->AvgEdit, Form.AutoTabSheet->AvgLabel},
      {Form.AutoTabSheet->MaxEdit, Form.AutoTabSheet->MaxLabel}};
  QStringList Names;
  for (const auto& [Field, Label] : Fields) {
    QCOMPARE(Announced(Field, QAccessible::Name), Label->text());
    Names << Label->text();
  }
  // The loudness fields show only their units beside them; their names add what they set.
  const std::pair<QLineEdit*, QLabel*> UnitFields[] = {
      {Form.LoudnessTabSheet->TargetEdit, Form.LoudnessTabSheet->TargetLabel},
      {Form.LoudnessTabSheet->CeilingEdit, Form.LoudnessTabSheet->CeilingLabel}};
  for (const auto& [Field, Label] : UnitFields) {
    const QString Name = Announced(Field, QAccessible::Name);
    QVERIFY2(Name.endsWith(", " + Label->text()), qPrintable(Name));
    Names << Name;
  }
  Names.removeDuplicates();
  QCOMPARE(Names.size(), 6);

  const QStringList Types = {"float (single)", "int 16 b (2 B)", "int 24 b (3 B)",
                             "int 32 b (4 B)"};
  const QStringList Formats = {"32-bit float", "16-bit integer", "24-bit integer",
                               "32-bit integer"};
  for (int Index = 0; Index < 4; ++Index) {
    QRadioButton* Item = Form.TypeRadioGroup->Item(Index);
    QCOMPARE(Announced(Item, QAccessible::Name), Types[Index]);
    QVERIFY(Announced(Item, QAccessible::Description).contains(Formats[Index]));
  }
}

// The page buttons are announced by the selected page, and one by one by their captions
// without the padding.
void TestAccessibility::pageButtons() {
  TWindow Window;
  QVERIFY(Window.Show());
  QTabBar* Bar = Window.Form->SelectPageControl->tabBar();
  QAccessibleInterface* Interface = QAccessible::queryAccessibleInterface(Bar);
  QVERIFY(Interface);
  QCOMPARE(Interface->text(QAccessible::Name), QStringLiteral("Auto"));
  Window.Form->SelectPageControl->setCurrentWidget(Window.Form->ManualTabSheet);
  QCOMPARE(Interface->text(QAccessible::Name), QStringLiteral("Manual"));
  Window.Form->SelectPageControl->setCurrentWidget(Window.Form->LoudnessTabSheet);
  QCOMPARE(Interface->text(QAccessible::Name), QStringLiteral("Loudness"));
  QStringList Tabs;
  for (int Index = 0; Index < Interface->childCount(); ++Index) {
    QAccessibleInterface* Child = Interface->child(Index);
    if (Child && Child->role() == QAccessible::PageTab)
      Tabs << Child->text(QAccessible::Name);
  }
  QCOMPARE(Tabs, (QStringList{"Manual", "Auto", "Loudness"}));
}

// The preset list and the container list are announced by the caption they show (on Linux Qt
// leaves a list box's label to a relation), and their descriptions say what each list is and does.
void TestAccessibility::presetList() {
  TWindow Window;
  QComboBox* List = Window.Form->LoudnessTabSheet->PresetComboBox;
  QCOMPARE(List->accessibleName(), QStringLiteral("Loudness preset"));
  for (const int Index : {0, 3}) {
    List->setCurrentIndex(Index);
    const QString Name = Announced(List, QAccessible::Name);
    QVERIFY2(Name == List->currentText() || Name == List->accessibleName(), qPrintable(Name));
    QCOMPARE(Announced(List, QAccessible::Value), List->currentText());
  }
  const QString Description = Announced(List, QAccessible::Description);
  for (const char* Words : {"Loudness preset", "target loudness", "true-peak ceiling",
                            "loudness mode", "typing", "Custom", "keeps the values"})
    QVERIFY2(Description.contains(QLatin1String(Words)),
             qPrintable(QStringLiteral("«%1» lacks «%2»").arg(Description, Words)));

  // The container list likewise, by the entry it shows; its description names it first.
  QComboBox* Containers = Window.Form->LoudnessTabSheet->ContainerComboBox;
  QCOMPARE(Containers->accessibleName(), QStringLiteral("Output container"));
  const QString Said = Announced(Containers, QAccessible::Description);
  QVERIFY2(Said.startsWith("Output container") && Said.contains("ending") &&
               Said.contains("folder runs"),
           qPrintable(Said));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
