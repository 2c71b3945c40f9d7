// The keyboard's walk through the window: Tab goes through every control in the window's tab
// order and, after the last field of the active page, back to the Input button; Shift+Tab walks
// the same cycle backwards.
#include "FakeSeams.h"

#include <QCheckBox>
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
  QTest::addColumn<bool>("manual");
  QTest::addColumn<bool>("goEnabled");
  QTest::newRow("manual page") << true << false;
  QTest::newRow("auto page") << false << false;
  QTest::newRow("manual page, Go enabled") << true << true;
  QTest::newRow("auto page, Go enabled") << false << true;
}

void TestTabOrder::tabLeavesPageControl() {
  QFETCH(bool, manual);
  QFETCH(bool, goEnabled);
  TWindow Window;
  TGUIForm& Form = *Window.Form;
  Form.SelectPageControl->tabBar()->setObjectName(QStringLiteral("PageButtons"));
  if (goEnabled) {
    Form.InputEdit->setText(QStringLiteral("in.wav"));
    Form.OutputEdit->setText(QStringLiteral("out.wav"));
  }
  Form.SelectPageControl->setCurrentWidget(manual ? Form.ManualTabSheet : Form.AutoTabSheet);
  QVERIFY(Window.Show());
  QCOMPARE(QApplication::focusWidget(), Form.InputButton);

  // The radio group is disabled until the check box is ticked, so it is passed over.
  QStringList Cycle{"OutputButton", "InputEdit", "OutputEdit", "TypeCheckBox"};
  if (goEnabled)
    Cycle << "GoBitBtn";
  Cycle << "CmdLineMemo"
        << "PageButtons";
  Cycle << (manual ? QStringList{"BoostEdit", "LimitEdit"} : QStringList{"AvgEdit", "MaxEdit"});
  Cycle << "InputButton";

  // Twice round, so that the second lap shows the cycle closes on itself.
  QCOMPARE(Walk(Qt::Key_Tab, Qt::NoModifier, int(Cycle.size())), Cycle);
  QCOMPARE(Walk(Qt::Key_Tab, Qt::NoModifier, int(Cycle.size())), Cycle);

  QStringList Backwards(Cycle.rbegin() + 1, Cycle.rend());
  Backwards << "InputButton";
  QCOMPARE(Walk(Qt::Key_Tab, Qt::ShiftModifier, int(Backwards.size())), Backwards);
  QCOMPARE(Walk(Qt::Key_Backtab, Qt::NoModifier, int(Backwards.size())), Backwards);

  // The walk changed nothing: the page, the texts, and no field was refused.
  QCOMPARE(Form.SelectPageControl->currentWidget(),
           manual ? Form.ManualTabSheet : Form.AutoTabSheet);
  QCOMPARE(Window.Messages.Count(), 0);
}

QTEST_MAIN(TestTabOrder)
#include "tst_tab_order.moc"
