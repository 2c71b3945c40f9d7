// The keyboard's walk through the window: Tab goes through every control in the window's tab
// order and, after the last control of the active page, back to the Input button; Shift+Tab
// walks the same cycle backwards.
#include "FakeSeams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace ampwin;
using test::TWindow;

namespace {

QString NameOf(const QWidget* Widget) {
  if (!Widget)
    return QStringLiteral("(none)");
  return Widget->objectName().isEmpty() ? QString::fromLatin1(Widget->metaObject()->className())
                                        : Widget->objectName();
}

// The focus after each of Count presses of Key, starting from the focus as it stands.
QStringList Walk(Qt::Key Key, Qt::KeyboardModifiers Modifiers, int Count) {
  QStringList Visited;
  for (int Step = 0; Step < Count; ++Step) {
    QTest::keyClick(QApplication::focusWidget(), Key, Modifiers);
    Visited << NameOf(QApplication::focusWidget());
  }
  return Visited;
}

} // namespace

class TestTabOrder : public QObject {
  Q_OBJECT
private slots:
  void tabLeavesPageControl_data();
  void tabLeavesPageControl();
};

void TestTabOrder::tabLeavesPageControl_data() {
  QTest::addColumn<QString>("page");
  QTest::addColumn<QStringList>("fields"); // the page's controls in the order Tab visits them
  QTest::addColumn<bool>("goEnabled");
  QTest::addColumn<bool>("folders");
  const QStringList Manual{"BoostEdit", "LimitEdit"}, Auto{"AvgEdit", "MaxEdit"},
      Loudness{"PresetComboBox", "TargetEdit", "CeilingEdit", "ContainerComboBox",
               "DualMonoCheckBox"};
  // A folder run's outputs keep their names: the container list is greyed and passed over.
  const QStringList LoudnessFolders{"PresetComboBox", "TargetEdit", "CeilingEdit",
                                    "DualMonoCheckBox"};
  QTest::newRow("manual page") << "ManualTabSheet" << Manual << false << false;
  QTest::newRow("auto page") << "AutoTabSheet" << Auto << false << false;
  QTest::newRow("loudness page") << "LoudnessTabSheet" << Loudness << false << false;
  QTest::newRow("manual page, Go enabled") << "ManualTabSheet" << Manual << true << false;
  QTest::newRow("auto page, Go enabled") << "AutoTabSheet" << Auto << true << false;
  QTest::newRow("loudness page, Go enabled") << "LoudnessTabSheet" << Loudness << true << false;
  // The album box is passed over until the folder box enables it, and in manual mode.
  QTest::newRow("loudness page, folders") << "LoudnessTabSheet" << LoudnessFolders << false << true;
  QTest::newRow("auto page, folders") << "AutoTabSheet" << Auto << false << true;
  QTest::newRow("manual page, folders") << "ManualTabSheet" << Manual << false << true;
}

void TestTabOrder::tabLeavesPageControl() {
  QFETCH(QString, page);
  QFETCH(QStringList, fields);
  QFETCH(bool, goEnabled);
  QFETCH(bool, folders);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  Form.SelectPageControl->tabBar()->setObjectName(QStringLiteral("PageButtons"));
  if (goEnabled) {
    Form.InputEdit->setText(QStringLiteral("in.wav"));
    Form.OutputEdit->setText(QStringLiteral("out.wav"));
  }
  auto* Page = Form.findChild<QWidget*>(page);
  QVERIFY(Page);
  Form.FolderCheckBox->setChecked(folders);
  Form.SelectPageControl->setCurrentWidget(Page);
  QVERIFY(Window.Show());
  QCOMPARE(QApplication::focusWidget(), Form.InputButton);

  // The radio group is disabled until the check box is ticked, so it is passed over.
  QStringList Cycle{"OutputButton", "InputEdit", "OutputEdit", "FolderCheckBox"};
  if (folders && page != "ManualTabSheet")
    Cycle << "AlbumCheckBox";
  Cycle << "ReportCheckBox"
        << "OverwriteCheckBox"
        << "TypeCheckBox";
  if (goEnabled)
    Cycle << "GoBitBtn";
  Cycle << "CmdLineMemo"
        << "PageButtons";
  Cycle << fields;
  Cycle << "InputButton";

  // Twice round, so that the second lap shows the cycle closes on itself.
  QCOMPARE(Walk(Qt::Key_Tab, Qt::NoModifier, int(Cycle.size())), Cycle);
  QCOMPARE(Walk(Qt::Key_Tab, Qt::NoModifier, int(Cycle.size())), Cycle);

  QStringList Backwards(Cycle.rbegin() + 1, Cycle.rend());
  Backwards << "InputButton";
  QCOMPARE(Walk(Qt::Key_Tab, Qt::ShiftModifier, int(Backwards.size())), Backwards);
  QCOMPARE(Walk(Qt::Key_Backtab, Qt::NoModifier, int(Backwards.size())), Backwards);

  // The walk changed nothing: the page, the texts, and no field was refused.
  QCOMPARE(Form.SelectPageControl->currentWidget(), Page);
  QCOMPARE(Window.Messages.Count(), 0);
}

QTEST_MAIN(TestTabOrder)
#include "tst_tab_order.moc"
