// The checks that tell the start failures apart, their messages, and the terminal's absence.
#include "FakeSeams.h"
#include "ProcessStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

using namespace ampwin;

namespace {

bool WriteFile(const QString& Path, const QByteArray& Content, QFile::Permissions Permissions) {
  QFile File(Path);
  return File.open(QIODevice::WriteOnly) && File.write(Content) == Content.size() &&
         File.setPermissions(Permissions);
}

} // namespace

class TestProcessStart : public QObject {
  Q_OBJECT
private slots:
  void checks_data();
  void checks();
  void messages_data();
  void messages();
  void missingTerminal();
};

void TestProcessStart::checks_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("result");
  QTest::newRow("script") << "script" << int(TStartResult::Started);
  QTest::newRow("ELF program") << "elf" << int(TStartResult::Started);
  QTest::newRow("missing file") << "missing" << int(TStartResult::FileNotFound);
  QTest::newRow("missing folder") << "nofolder" << int(TStartResult::PathNotFound);
  QTest::newRow("folder") << "folder" << int(TStartResult::BadExecutable);
  QTest::newRow("not executable") << "noexec" << int(TStartResult::BadExecutable);
  QTest::newRow("no program inside") << "text" << int(TStartResult::BadExecutable);
}

void TestProcessStart::checks() {
  QFETCH(QString, kind);
  QFETCH(int, result);
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("ampcon"));
  const auto Exec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  QString Program = Path;
  if (kind == "script")
    QVERIFY(test::WriteFakeConsole(Path));
  else if (kind == "elf")
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), Path));
  else if (kind == "nofolder")
    Program = Dir.filePath(QStringLiteral("gone/ampcon"));
  else if (kind == "folder")
    QVERIFY(QDir(Dir.path()).mkdir(QStringLiteral("ampcon")));
  else if (kind == "noexec")
    QVERIFY(WriteFile(Path, "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner));
  else if (kind == "text")
    QVERIFY(WriteFile(Path, "plain text\n", Exec));
  QCOMPARE(int(CheckProgram(Program)), result);
}

void TestProcessStart::messages_data() {
  QTest::addColumn<int>("result");
  QTest::addColumn<QString>("message");
  QTest::newRow("started") << int(TStartResult::Started) << "";
  QTest::newRow("resources") << int(TStartResult::NoResources) << "Could not start process.";
  QTest::newRow("file") << int(TStartResult::FileNotFound) << "EXE file not found.";
  QTest::newRow("path") << int(TStartResult::PathNotFound) << "Path to EXE file not found.";
  QTest::newRow("executable") << int(TStartResult::BadExecutable)
                              << "EXE file was no windows executable.";
}

void TestProcessStart::messages() {
  QFETCH(int, result);
  QFETCH(QString, message);
  QCOMPARE(StartFailureMessage(TStartResult(result)), message);
}

void TestProcessStart::missingTerminal() {
  QTemporaryDir Dir;
  const QString Program = Dir.filePath(QStringLiteral("ampcon"));
  TTerminalStarter Starter(QStringLiteral("no-such-terminal-emulator"));
  // The program is checked before any terminal is looked for.
  QCOMPARE(Starter.Start(QString(), {Program}), TStartResult::FileNotFound);
  QVERIFY(test::WriteFakeConsole(Program));
  QCOMPARE(Starter.Start(QString(), {Program}), TStartResult::NoResources);
}

QTEST_GUILESS_MAIN(TestProcessStart)
#include "tst_process_start.moc"
