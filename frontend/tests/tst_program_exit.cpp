// The program as a whole, with the real seams: the console program is looked for beside the
// running executable, and its absence ends the program with exit code 1, at creation and
// while the window is open. The test runs copies of itself in temporary folders; a copy closes
// every box it meets and prints the box's caption and text.
#include "FakeSeams.h"
#include "Paths.h"
#include "ProcessStart.h"
#include "ProgramStart.h"
#include "RealSeams.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <cstdio>

using namespace ampwin;

namespace {

const char* const ChildFlag = "--child";

// Scenario "open": only close the window. Scenario "remove": delete ampcon, then type a key.
int RunChild(int argc, char** argv, const QString& Scenario) {
  QApplication Application(argc, argv);
  QTimer BoxCloser;
  QObject::connect(&BoxCloser, &QTimer::timeout, [] {
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::printf("%s|%s\n", qPrintable(Box->windowTitle()), qPrintable(Box->text()));
      std::fflush(stdout);
      Box->accept();
    }
  });
  BoxCloser.start(20);
  // Acts once, as soon as the window is shown (it never is where the program ends at creation).
  QTimer FormWatch;
  QObject::connect(&FormWatch, &QTimer::timeout, [&FormWatch, Scenario] {
    QWidget* Form = nullptr;
    for (QWidget* Widget : QApplication::topLevelWidgets())
      if (Widget->objectName() == "GUIForm" && Widget->isVisible())
        Form = Widget;
    if (!Form)
      return;
    FormWatch.stop();
    if (Scenario == "remove") {
      QFile::remove(QCoreApplication::applicationDirPath() + "/ampcon");
      QTest::keyClick(Form->findChild<QLineEdit*>("InputEdit"), Qt::Key_A);
    }
    Form->close();
  });
  FormWatch.start(20);
  // The program's own names, with the stored setting kept beside the copy, never the user's.
  SetProgramNames();
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QCoreApplication::applicationDirPath());
  QSettings Settings;
  TBoxMessages Messages;
  TModalDialogs Dialogs;
  TTerminalStarter Starter;
  TProcessHost Host;
  return RunAmpwin(Application, {Messages, Dialogs, Starter, Host, Settings});
}

} // namespace

class TestProgramExit : public QObject {
  Q_OBJECT
private slots:
  void exitCodes_data();
  void exitCodes();
  void consoleBesideExecutable();
};

void TestProgramExit::exitCodes_data() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<bool>("withConsole");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<bool>("boxShown");
  QTest::newRow("closed normally") << "open" << true << 0 << false;
  QTest::newRow("missing at creation") << "open" << false << 1 << true;
  QTest::newRow("removed while open") << "remove" << true << 1 << true;
}

void TestProgramExit::exitCodes() {
  QFETCH(QString, scenario);
  QFETCH(bool, withConsole);
  QFETCH(int, exitCode);
  QFETCH(bool, boxShown);
  QTemporaryDir Dir;
  const QString Copy = Dir.filePath("ampwin-under-test");
  QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), Copy));
  if (withConsole)
    QVERIFY(test::WriteFakeConsole(Dir.filePath("ampcon")));
  QProcess Child;
  Child.start(Copy, {ChildFlag, scenario});
  QVERIFY(Child.waitForFinished(30000));
  QCOMPARE(Child.exitStatus(), QProcess::NormalExit);
  QCOMPARE(Child.exitCode(), exitCode);
  const QString Expected = "Error|Command Line Interface version of Ampliva not found.\n\n"
                           "Expected file location:\n" +
                           Dir.filePath("ampcon") + "\n";
  QCOMPARE(QString::fromUtf8(Child.readAllStandardOutput()), boxShown ? Expected : QString());
}

void TestProgramExit::consoleBesideExecutable() {
  TProcessHost Host;
  QCOMPARE(ConsolePathIn(Host.ExecutableFolder()),
           QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + "/ampcon");
}

int main(int argc, char** argv) {
  if (argc == 3 && qstrcmp(argv[1], ChildFlag) == 0)
    return RunChild(argc, argv, QString::fromLatin1(argv[2]));
  QApplication Application(argc, argv);
  TestProgramExit Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "tst_program_exit.moc"
