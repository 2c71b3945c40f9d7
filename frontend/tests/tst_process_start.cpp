// The checks that tell the start failures apart, their messages, and which terminal emulator
// runs the console program.
#include "FakeSeams.h"
#include "ProcessStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

using namespace ampwin;

namespace {

// Permissions come last, so that a file meant to be read-only can still be filled first. A short
// write counts as failure, and the file is closed when the function returns.
bool WriteFile(const QString& Path, const QByteArray& Content, QFile::Permissions Permissions) {
  QFile File(Path);
  return File.open(QIODevice::WriteOnly) && File.write(Content) == Content.size() &&
         File.setPermissions(Permissions);
}

} // namespace

// The slots follow a start from end to end: the program check, the failure messages, the choice of
// terminal, the arguments handed to it, and the shell script that runs inside it. Every file is
// created in temporary folders, and a fake launcher records what would have been started, so no
// terminal window opens. Only waitingScript() runs a real process, the shell command a terminal
// would be given.
class TestProcessStart : public QObject {
  Q_OBJECT
private slots:
  void checks_data();
  void checks();
  void messages_data();
  void messages();
  void missingTerminal();
  void terminalOrder_data();
  void terminalOrder();
  void terminalGetsArgumentVector();
  void terminalSize_data();
  void terminalSize();
  void waitingScript_data();
  void waitingScript();
  void failedLaunch();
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
  // A new folder for each row, removed with its contents at the end of the slot, so no row sees
  // another's files.
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("ampcon"));
  const auto Exec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  QString Program = Path;
  // The kind "missing" has no branch on purpose: the folder exists but nothing is put at Path. For
  // "nofolder" the parent folder is absent too, which is what separates PathNotFound from
  // FileNotFound. The "elf" kind copies this test's own binary, a program sure to be at hand.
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

// Started maps to an empty message, so an empty text means there is nothing to report.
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
  QTemporaryDir Dir, EmptyPath;
  const QString Program = Dir.filePath(QStringLiteral("ampcon"));
  test::TFakeLaunch Launch;
  // An empty folder is the whole search path, so terminals installed on the machine running the
  // test cannot change the result.
  TTerminalStarter Starter({QString(), {EmptyPath.path()}}, Launch.Function());
  // The program is checked before any terminal is looked for.
  QCOMPARE(Starter.Start(QString(), {Program}), TStartResult::FileNotFound);
  QVERIFY(test::WriteFakeConsole(Program));
  // The same starter now gets past the program check and fails for want of a terminal.
  QCOMPARE(Starter.Start(QString(), {Program}), TStartResult::NoResources);
  QVERIFY(Launch.Programs.isEmpty());
}

void TestProcessStart::terminalOrder_data() {
  // The terminals present on the search path, $TERMINAL ("@" stands for the folder of the
  // search path, "~" for a folder off it), and the one chosen ("" for none).
  QTest::addColumn<QStringList>("present");
  QTest::addColumn<QString>("preferred");
  QTest::addColumn<QString>("chosen");
  // Without a usable $TERMINAL the rows expect x-terminal-emulator, then xterm. Kitty is on the
  // path in most rows to show that it is taken only when $TERMINAL names it.
  const QStringList All{"kitty", "x-terminal-emulator", "xterm"};
  QTest::newRow("TERMINAL first") << All << "kitty"
                                  << "@/kitty";
  QTest::newRow("TERMINAL as absolute path") << All << "~/foot"
                                             << "~/foot";
  QTest::newRow("TERMINAL absolute, not executable") << All << "~/plain"
                                                     << "@/x-terminal-emulator";
  QTest::newRow("TERMINAL not on path") << All << "alacritty"
                                        << "@/x-terminal-emulator";
  QTest::newRow("TERMINAL unset") << All << ""
                                  << "@/x-terminal-emulator";
  QTest::newRow("xterm last") << QStringList{"kitty", "xterm"} << ""
                              << "@/xterm";
  QTest::newRow("TERMINAL before xterm") << QStringList{"kitty", "xterm"} << "kitty"
                                         << "@/kitty";
  // The file "plain" lies on the search path but lacks the execute permission, so the lookup must
  // go on to xterm.
  QTest::newRow("not executable skipped") << QStringList{"xterm"} << "plain"
                                          << "@/xterm";
  // Kitty is present but not named by $TERMINAL, so nothing is found.
  QTest::newRow("none") << QStringList{"kitty"} << ""
                        << "";
}

void TestProcessStart::terminalOrder() {
  QFETCH(QStringList, present);
  QFETCH(QString, preferred);
  QFETCH(QString, chosen);
  QTemporaryDir OnPath, OffPath;
  const auto Exec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  for (const QString& Name : present)
    QVERIFY(WriteFile(OnPath.filePath(Name), "#!/bin/sh\n", Exec));
  QVERIFY(WriteFile(OffPath.filePath("foot"), "#!/bin/sh\n", Exec));
  // "plain" is needed in both folders: on the path for the row that gives a bare name, off it for
  // the row that gives an absolute path.
  for (const QTemporaryDir* Dir : {&OnPath, &OffPath})
    QVERIFY(WriteFile(Dir->filePath("plain"), "#!/bin/sh\n", QFile::ReadOwner));
  // The text is taken by value because replace() changes it in place. "@/kitty" becomes the OnPath
  // folder followed by "/kitty", and an empty text stays empty.
  const auto Expand = [&](QString Text) {
    return Text.replace('@', OnPath.path()).replace('~', OffPath.path());
  };
  const TTerminalLookup Lookup{Expand(preferred), {OnPath.path()}};
  QCOMPARE(FindTerminal(Lookup), Expand(chosen));

  // The starter launches the one found, or reports the missing terminal as a failed start.
  QTemporaryDir Dir;
  const QString Program = Dir.filePath(QStringLiteral("ampcon"));
  QVERIFY(test::WriteFakeConsole(Program));
  test::TFakeLaunch Launch;
  TTerminalStarter Starter(Lookup, Launch.Function());
  const TStartResult Result = Starter.Start(QString(), {Program});
  QCOMPARE(Result, chosen.isEmpty() ? TStartResult::NoResources : TStartResult::Started);
  QCOMPARE(Launch.Programs, chosen.isEmpty() ? QStringList() : QStringList{Expand(chosen)});
}

// Checks that the run's arguments reach the terminal as a list and are never pasted into the shell
// script.
void TestProcessStart::terminalGetsArgumentVector() {
  QTemporaryDir Dir;
  const QString Program = Dir.filePath(QStringLiteral("ampcon"));
  QVERIFY(test::WriteFakeConsole(Program));
  QVERIFY(WriteFile(Dir.filePath("xterm"), "#!/bin/sh\n",
                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  test::TFakeLaunch Launch;
  TTerminalStarter Starter({QString(), {Dir.path()}}, Launch.Function());
  // Texts a shell would take apart or expand arrive as single arguments.
  const QStringList Arguments{Program, "/I=/a b/$(rm -rf x).wav", "/O=/c;d/'e\".wav", "/B=5"};
  QCOMPARE(Starter.Start(QStringLiteral("line"), Arguments), TStartResult::Started);
  QCOMPARE(Launch.Programs, QStringList{Dir.filePath("xterm")});
  // TerminalArguments() does not contain the size options; the starter puts them in front, and for
  // xterm they are "-geometry 100x32".
  const QStringList Sized = QStringList{"-geometry", "100x32"} + TerminalArguments(Arguments);
  QCOMPARE(Launch.Arguments, QList<QStringList>{Sized});
  // A fixed script whose arguments are the run's, each unchanged.
  const QStringList Terminal = TerminalArguments(Arguments);
  QCOMPARE(Terminal.mid(0, 3), (QStringList{"-e", "/bin/sh", "-c"}));
  // Index 3 is the script and index 4 is what sh -c takes as $0, so the run's arguments start at
  // index 5 and become $1 onwards.
  QCOMPARE(Terminal.mid(5), Arguments);
  // The script text is the same for a quite different argument list, so no argument can have been
  // built into it.
  QCOMPARE(Terminal[3], TerminalArguments({"other"})[3]);
}

void TestProcessStart::terminalSize_data() {
  QTest::addColumn<QString>("name");   // the terminal found
  QTest::addColumn<QString>("target"); // what it links to; empty: no link
  QTest::addColumn<bool>("sized");
  QTest::newRow("xterm") << "xterm"
                         << "" << true;
  QTest::newRow("uxterm") << "uxterm"
                          << "" << true;
  QTest::newRow("urxvt") << "urxvt"
                         << "" << true;
  // Both x-terminal-emulator rows use the same name and differ only in the link's target, so the
  // decision has to come from the resolved file.
  QTest::newRow("x-terminal-emulator to xterm") << "x-terminal-emulator"
                                                << "xterm" << true;
  QTest::newRow("x-terminal-emulator to kitty") << "x-terminal-emulator"
                                                << "kitty" << false;
  QTest::newRow("kitty") << "kitty"
                         << "" << false;
  QTest::newRow("gnome-terminal") << "gnome-terminal"
                                  << "" << false;
}

// The xterm and rxvt families, also behind a link, open wider than the 80 columns of a folder
// run's summary; any other terminal gets no option it might refuse.
void TestProcessStart::terminalSize() {
  QFETCH(QString, name);
  QFETCH(QString, target);
  QFETCH(bool, sized);
  QTemporaryDir Dir;
  const auto Exec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  const QString Path = Dir.filePath(name);
  if (target.isEmpty()) {
    QVERIFY(WriteFile(Path, "#!/bin/sh\n", Exec));
  } else {
    QVERIFY(WriteFile(Dir.filePath(target), "#!/bin/sh\n", Exec));
    // The target is written first and the link is what gets passed on, as happens where
    // x-terminal-emulator is a link to the real terminal.
    QVERIFY(QFile::link(Dir.filePath(target), Path));
  }
  QCOMPARE(TerminalSizeOptions(Path), sized ? QStringList({"-geometry", "100x32"}) : QStringList());
  QVERIFY(TerminalColumns > 80);
}

void TestProcessStart::waitingScript_data() {
  QTest::addColumn<QString>("ending");
  QTest::addColumn<QString>("line");
  QTest::newRow("finished") << "exit 0"
                            << "ampcon finished. Press Enter to close this window.";
  QTest::newRow("failed") << "exit 1"
                          << "ampcon ended with exit code 1. Press Enter to close this window.";
  QTest::newRow("usage") << "exit 2"
                         << "ampcon ended with exit code 2. Press Enter to close this window.";
  // The program sends itself INT. The shell reports death by a signal as 128 plus its number, and
  // INT is 2, hence 130.
  QTest::newRow("interrupted")
      << "kill -INT $$"
      << "ampcon was ended by signal INT (exit code 130). Press Enter to close this window.";
}

// What the terminal shows after the run: the run's own output, one line that says how it ended,
// and then nothing until Enter is pressed.
void TestProcessStart::waitingScript() {
  QFETCH(QString, ending);
  QFETCH(QString, line);
  QTemporaryDir Dir;
  const QString Program = Dir.filePath(QStringLiteral("ampcon"));
  // printf repeats its format for each argument, so every one is shown in angle brackets on its
  // own line. An argument that was split, joined or dropped would change the output, and the empty
  // last one must appear as <>.
  QVERIFY(WriteFile(Program, "#!/bin/sh\nprintf '<%s>\\n' \"$@\"\n" + ending.toUtf8() + "\n",
                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const QStringList Arguments{Program, "/I=/a b/$(touch x).wav", "/O='e\";`f`.wav", "-B=5", ""};
  const QStringList Terminal = TerminalArguments(Arguments);
  QProcess Shell;
  // If the shell expanded "$(touch x)", the file x would appear in this folder, where the last
  // check looks for it.
  Shell.setWorkingDirectory(Dir.path());
  // Element 0, "-e", is meant for the terminal and is left out. The rest is the shell and its
  // arguments, so the script runs without a terminal.
  Shell.start(Terminal[1], Terminal.mid(2));
  QVERIFY(Shell.waitForStarted());
  QByteArray Shown;
  const QByteArray Expected =
      "</I=/a b/$(touch x).wav>\n</O='e\";`f`.wav>\n<-B=5>\n<>\n\n" + line.toUtf8();
  // Output may arrive in pieces, so it is collected until the expected length is reached, for at
  // most 50 waits of 100 ms, about 5 seconds.
  for (int Wait = 0; Wait < 50 && Shown.size() < Expected.size(); ++Wait) {
    Shell.waitForReadyRead(100);
    Shown += Shell.readAllStandardOutput();
  }
  QCOMPARE(Shown, Expected);
  QVERIFY(!Shell.waitForFinished(300)); // waits for Enter
  Shell.write("\n");
  QVERIFY(Shell.waitForFinished(5000));
  // The waiting script ends with 0 in every row, also when the program failed. The program's own
  // code is told only in the line shown.
  QCOMPARE(Shell.exitCode(), 0);
  QVERIFY(!QFile::exists(Dir.filePath("x"))); // no field text was run
}

void TestProcessStart::failedLaunch() {
  QTemporaryDir Dir;
  const QString Program = Dir.filePath(QStringLiteral("ampcon"));
  QVERIFY(test::WriteFakeConsole(Program));
  QVERIFY(WriteFile(Dir.filePath("x-terminal-emulator"), "#!/bin/sh\n",
                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  test::TFakeLaunch Launch;
  Launch.Result = false;
  TTerminalStarter Starter({QString(), {Dir.path()}}, Launch.Function());
  QCOMPARE(Starter.Start(QString(), {Program}), TStartResult::NoResources);
  // One recorded launch tells this case from missingTerminal(), where the same NoResources comes
  // without any launch.
  QCOMPARE(Launch.Programs.size(), 1);
}

// An application object without a GUI is needed here, since checks() asks it for the path of the
// test binary.
QTEST_GUILESS_MAIN(TestProcessStart)
#include "tst_process_start.moc"
