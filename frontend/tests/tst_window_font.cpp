// The window's font reaches every control that names none of its own, the controls of every
// page among them, at every scale factor.
#include "FakeSeams.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace ampwin;
using test::TWindow;

class TestWindowFont : public QObject {
  Q_OBJECT
private slots:
  void pageControlsUseWindowFont_data();
  void pageControlsUseWindowFont();
  void everyControlWithoutOwnFont();
};

void TestWindowFont::pageControlsUseWindowFont_data() {
  QTest::addColumn<QString>("name");
  for (const char* Name :
       {"BoostLabel", "LimitLabel", "BoostEdit", "LimitEdit", "AvgLabel", "MaxLabel", "AvgEdit",
        "MaxEdit", "PresetComboBox", "TargetEdit", "TargetLabel", "CeilingEdit", "CeilingLabel",
        "FolderCheckBox", "AlbumCheckBox", "ReportCheckBox", "OverwriteCheckBox"})
    QTest::newRow(Name) << Name;
}

void TestWindowFont::pageControlsUseWindowFont() {
  QFETCH(QString, name);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  auto* Control = Form.findChild<QWidget*>(name);
  QVERIFY(Control);
  // Whichever page is active: the hidden page's controls keep the font for when it is shown.
  for (QWidget* Page : std::initializer_list<QWidget*>{Form.ManualTabSheet, Form.AutoTabSheet,
                                                       Form.LoudnessTabSheet}) {
    Form.SelectPageControl->setCurrentWidget(Page);
    QCOMPARE(Control->font(), Form.font());
    QCOMPARE(QFontInfo(Control->font()).pixelSize(), QFontInfo(Form.font()).pixelSize());
    QCOMPARE(QFontInfo(Control->font()).family(), QFontInfo(Form.font()).family());
  }
}

void TestWindowFont::everyControlWithoutOwnFont() {
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  QVERIFY(Window.Show());
  // Go's caption is the one control that names a font of its own; it keeps the window's face.
  // Every other caption, the output type's check box among them, has the room it needs.
  QCOMPARE(Form.GoBitBtn->font().pixelSize(), 24);
  QVERIFY(Form.GoBitBtn->font().bold());
  QCOMPARE(QFontInfo(Form.GoBitBtn->font()).family(), QFontInfo(Form.font()).family());
  int Checked = 0;
  for (QWidget* Control : Form.findChildren<QWidget*>()) {
    if (Control == Form.GoBitBtn || Control->window() != &Form)
      continue;
    QVERIFY2(Control->font() == Form.font(),
             qPrintable(Control->objectName() + " " + Control->metaObject()->className() + ": " +
                        Control->font().toString()));
    ++Checked;
  }
  QVERIFY(Checked > 20);
}

QTEST_MAIN(TestWindowFont)
#include "tst_window_font.moc"
