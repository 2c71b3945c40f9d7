// The whole chain with the real programs: the window, built beside the real ampcon, starts it
// in a real xterm on a generated input whose path holds blanks, and the boosted output appears.
// Runs under a virtual X server. Where a case reads what the terminal showed, xterm keeps a log.
#include "FakeSeams.h"
#include "Paths.h"
#include "ProcessStart.h"
#include "RealSeams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstring>

using namespace ampwin;

namespace {

constexpr int Frames = 8000;
const float Pattern[] = {0.1f, 0.5f, 1.0f, -0.1f, -0.5f, -1.0f};
// 0.9 x tanh(5 x input), as stored in float.
const float Boosted[] = {0.41590545f,  0.88795286f,  0.89991826f,
                         -0.41590545f, -0.88795286f, -0.89991826f};

// Mono 8000 Hz 32-bit float WAVE with the pattern repeated, times Gain.
QByteArray FloatWave(float Gain = 1) {
  QByteArray Bytes;
  QDataStream Out(&Bytes, QIODevice::WriteOnly);
  Out.setByteOrder(QDataStream::LittleEndian);
  Out.setFloatingPointPrecision(QDataStream::SinglePrecision);
  const quint32 DataSize = Frames * 4;
  Out.writeRawData("RIFF", 4);
  Out << quint32(4 + 8 + 16 + 8 + DataSize);
  Out.writeRawData("WAVEfmt ", 8);
  Out << quint32(16) << quint16(3) << quint16(1) << quint32(8000) << quint32(32000) << quint16(4)
      << quint16(32);
  Out.writeRawData("data", 4);
  Out << DataSize;
  for (int Frame = 0; Frame < Frames; ++Frame)
    Out << Pattern[Frame % 6] * Gain;
  return Bytes;
}

// The pid of a run of Program whose command line holds Text, or 0.
qint64 ProcessWith(const QString& Program, const QString& Text) {
  for (const QString& Name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile Cmdline(QStringLiteral("/proc/") + Name + QStringLiteral("/cmdline"));
    if (!Cmdline.open(QIODevice::ReadOnly))
      continue;
    const QByteArray Line = Cmdline.readAll();
    if (Line.startsWith(Program.toUtf8() + '\0') && Line.contains(Text.toUtf8()))
      return Name.toLongLong();
  }
  return 0;
}

bool Running(qint64 Pid) {
  return Pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(Pid));
}

bool WaitUntilEnded(qint64 Pid, int Ms) {
  QElapsedTimer Clock;
  Clock.start();
  while (Running(Pid) && Clock.elapsed() < Ms)
    QTest::qWait(50);
  return !Running(Pid);
}

// xdotool on the terminal's window: "key Return" to press Enter in it, "windowkill" to close it.
bool OnTerminalWindow(qint64 TerminalPid, const QStringList& Action) {
  QProcess Search;
  Search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                           QStringLiteral("--pid"), QString::number(TerminalPid)});
  if (!Search.waitForFinished(10000) || Search.exitCode() != 0)
    return false;
  const QString Window = QString::fromLatin1(Search.readAllStandardOutput()).split('\n').first();
  QStringList Arguments = Action;
  Arguments.insert(1, Window);
  if (Action.first() == QLatin1String("key"))
    Arguments =
        QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"), Window} + Action;
  return QProcess::execute(QStringLiteral("xdotool"), Arguments) == 0;
}

// The real terminal, started as ampwin starts it, with its pid kept for the test.
struct TRecordedTerminal {
  qint64 Pid = 0;
  TLaunch Function() {
    return [this](const QString& Program, const QStringList& Arguments) {
      return QProcess::startDetached(Program, Arguments, QString(), &Pid);
    };
  }
};

// The bytes that a written WAVE file's data chunk declares (the header is 44 bytes; loudness
// mode's outputs carry their loudness in a chunk after the data), or -1.
qint64 DataBytes(const QString& Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray Head = File.read(44);
  if (Head.size() < 44 || Head.mid(36, 4) != "data")
    return -1;
  quint32 Size = 0;
  std::memcpy(&Size, Head.constData() + 40, 4);
  return File.size() >= 44 + qint64(Size) ? qint64(Size) : -1;
}

bool WriteBytes(const QString& Path, const QByteArray& Bytes) {
  QFile File(Path);
  return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

// The window with the real terminal and the real console program beside it; its stored
// setting in a file of the test's own.
struct TRealWindow {
  TProcessHost Host;
  test::TFakeMessages Messages;
  test::TFakeDialogs Dialogs;
  TRecordedTerminal Terminal;
  TTerminalStarter Starter{EnvironmentTerminalLookup(), Terminal.Function()};
  QTemporaryDir SettingsDir;
  QSettings Settings{SettingsDir.filePath("ampwin.conf"), QSettings::IniFormat};
  TGUIForm Form{TSeams{Messages, Dialogs, Starter, Host, Settings}};
};

// What the terminals started while it lives show, logged by xterm: its resources, read from the
// file that XENVIRONMENT names, turn its log on. The log is written as the text arrives.
class TTerminalLog {
public:
  TTerminalLog()
      : Had_(qEnvironmentVariableIsSet("XENVIRONMENT")), Saved_(qgetenv("XENVIRONMENT")) {
    QFile Resources(Dir_.filePath("resources"));
    if (Resources.open(QIODevice::WriteOnly))
      Resources.write("XTerm*logging: true\nXTerm*logFile: " + Path().toUtf8() + "\n");
    qputenv("XENVIRONMENT", Resources.fileName().toUtf8());
  }
  ~TTerminalLog() {
    if (Had_)
      qputenv("XENVIRONMENT", Saved_);
    else
      qunsetenv("XENVIRONMENT");
  }
  QString Path() const { return Dir_.filePath("terminal.log"); }
  QString Text() const {
    QFile Log(Path());
    return Log.open(QIODevice::ReadOnly) ? QString::fromUtf8(Log.readAll()) : QString();
  }
  // Whether the log comes to hold Line.
  bool WaitFor(const QString& Line) const {
    QElapsedTimer Clock;
    Clock.start();
    while (!Text().contains(Line) && Clock.elapsed() < 30000)
      QTest::qWait(100);
    return Text().contains(Line);
  }

private:
  QTemporaryDir Dir_;
  bool Had_;
  QByteArray Saved_;
};

const QString EndedWell = QStringLiteral("ampcon finished.");
const QString WaitsForEnter = QStringLiteral("Press Enter to close this window.");

} // namespace

class TestEndToEnd : public QObject {
  Q_OBJECT
private slots:
  void goBoostsInTerminal();
  void loudnessPageStartsALoudnessRun();
  void reportBoxShowsTheReportInTheTerminal();
  void containerAndDualMonoReachTheConsole();
  void folderAlbumRun();
  void closingTheTerminalEndsTheRun();
  void manualFolderRunOverwrites();
  void terminalWiderThanTheSummary();
};

void TestEndToEnd::goBoostsInTerminal() {
  TTerminalLog Log;
  TRealWindow Window;
  const QString Console = ConsolePathIn(Window.Host.ExecutableFolder());
  QVERIFY2(CheckProgram(Console) == TStartResult::Started, qPrintable(Console + " missing"));

  QTemporaryDir Dir;
  const QString Folder = Dir.filePath("wave files with blanks");
  QVERIFY(QDir().mkpath(Folder));
  const QString In = Folder + "/the input.wav", Out = Folder + "/the output.wav";
  QVERIFY(WriteBytes(In, FloatWave()));

  TGUIForm& Form = Window.Form;
  Form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&Form));
  Form.InputEdit->setText(In);
  Form.OutputEdit->setText(Out);
  QTabBar* Bar = Form.SelectPageControl->tabBar();
  QTest::mouseClick(Bar, Qt::LeftButton, {}, Bar->tabRect(0).center());
  QCOMPARE(Form.SelectPageControl->currentWidget(), Form.ManualTabSheet);
  Form.ManualTabSheet->BoostEdit->setText("5");
  Form.ManualTabSheet->LimitEdit->setText("0.9");
  QTest::mouseClick(Form.TypeCheckBox, Qt::LeftButton);
  QTest::mouseClick(Form.TypeRadioGroup->Item(0), Qt::LeftButton);
  QCOMPARE(Form.CmdLineMemo->toPlainText().split('\n').mid(3),
           QStringList({"/B=5", "/L=0.9", "/T=f"}));
  QTest::mouseClick(Form.GoBitBtn, Qt::LeftButton);
  QCOMPARE(Window.Messages.Count(), 0);

  // The terminal's last line comes after the run has ended, its output whole.
  QVERIFY2(Log.WaitFor(WaitsForEnter), qPrintable(Log.Text()));
  QCOMPARE(QFileInfo(Out).size(), qint64(44 + 4 * Frames));

  QFile OutFile(Out);
  QVERIFY(OutFile.open(QIODevice::ReadOnly));
  const QByteArray Bytes = OutFile.readAll();
  QCOMPARE(Bytes.mid(0, 4), QByteArray("RIFF"));
  for (int Frame = 0; Frame < Frames; ++Frame) {
    float Sample;
    std::memcpy(&Sample, Bytes.constData() + 44 + 4 * Frame, 4);
    if (std::memcmp(&Sample, &Boosted[Frame % 6], 4) != 0)
      QFAIL(qPrintable(QString("frame %1: %2 instead of %3")
                           .arg(Frame)
                           .arg(double(Sample), 0, 'g', 9)
                           .arg(double(Boosted[Frame % 6]), 0, 'g', 9)));
  }

  // The terminal stays, with the closing statistics and how the run ended, until Enter.
  QVERIFY2(Log.WaitFor(WaitsForEnter), qPrintable(Log.Text()));
  QVERIFY2(Log.Text().contains(EndedWell), qPrintable(Log.Text()));
  QVERIFY(Running(Window.Terminal.Pid));
  QVERIFY(OnTerminalWindow(Window.Terminal.Pid, {QStringLiteral("key"), QStringLiteral("Return")}));
  QVERIFY(WaitUntilEnded(Window.Terminal.Pid, 10000));
}

// The Loudness page's preset reaches the real ampcon as /U= and /P=, which it takes: the whole
// output appears and the terminal waits with the closing lines.
void TestEndToEnd::loudnessPageStartsALoudnessRun() {
  TTerminalLog Log;
  TRealWindow Window;
  QTemporaryDir Dir;
  const QString In = Dir.filePath("in.wav"), Out = Dir.filePath("broadcast.wav");
  QVERIFY(WriteBytes(In, FloatWave()));

  TGUIForm& Form = Window.Form;
  Form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&Form));
  Form.InputEdit->setText(In);
  Form.OutputEdit->setText(Out);
  Form.SelectPageControl->setCurrentWidget(Form.LoudnessTabSheet);
  Form.LoudnessTabSheet->PresetComboBox->setCurrentIndex(2); // EBU R 128: -23 LUFS, -1 dBTP
  QCOMPARE(Form.CmdLineMemo->toPlainText().split('\n').mid(3), QStringList({"/U=-23", "/P=-1"}));
  QTest::mouseClick(Form.GoBitBtn, Qt::LeftButton);
  QCOMPARE(Window.Messages.Count(), 0);
  QVERIFY2(Log.WaitFor(WaitsForEnter), qPrintable(Log.Text()));
  QCOMPARE(DataBytes(Out), qint64(4 * Frames));
  QVERIFY2(Log.Text().contains(EndedWell), qPrintable(Log.Text()));
  QVERIFY(Running(Window.Terminal.Pid));
  QVERIFY(OnTerminalWindow(Window.Terminal.Pid, {QStringLiteral("key"), QStringLiteral("Return")}));
  QVERIFY(WaitUntilEnded(Window.Terminal.Pid, 10000));
}

// The Report box reaches the real ampcon as /R: the terminal shows the loudness of input and
// output, and the run ends well.
void TestEndToEnd::reportBoxShowsTheReportInTheTerminal() {
  TTerminalLog Log;
  TRealWindow Window;
  QTemporaryDir Dir;
  const QString In = Dir.filePath("in.wav"), Out = Dir.filePath("reported.wav");
  QVERIFY(WriteBytes(In, FloatWave()));

  TGUIForm& Form = Window.Form;
  Form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&Form));
  Form.InputEdit->setText(In);
  Form.OutputEdit->setText(Out);
  Form.SelectPageControl->setCurrentWidget(Form.LoudnessTabSheet);
  Form.LoudnessTabSheet->PresetComboBox->setCurrentIndex(2); // EBU R 128: -23 LUFS, -1 dBTP
  QTest::mouseClick(Form.ReportCheckBox, Qt::LeftButton);
  QCOMPARE(Form.CmdLineMemo->toPlainText().split('\n').mid(3),
           QStringList({"/U=-23", "/P=-1", "/R"}));
  QTest::mouseClick(Form.GoBitBtn, Qt::LeftButton);
  QCOMPARE(Window.Messages.Count(), 0);
  QVERIFY2(Log.WaitFor(WaitsForEnter), qPrintable(Log.Text()));
  QCOMPARE(DataBytes(Out), qint64(4 * Frames));
  const QString Shown = Log.Text();
  for (const char* Line : {"Input loudness:  integrated ", "Output loudness: integrated "})
    QVERIFY2(Shown.contains(QLatin1String(Line)), qPrintable(Shown));
  QVERIFY2(Shown.contains(EndedWell), qPrintable(Shown));
  QVERIFY(OnTerminalWindow(Window.Terminal.Pid, {QStringLiteral("key"), QStringLiteral("Return")}));
  QVERIFY(WaitUntilEnded(Window.Terminal.Pid, 10000));
}

// The container list and the Dual mono box reach the real ampcon: FLAC chosen gives the output's
// name its ending and ampcon writes a FLAC file; /D, upper case as the window writes it, makes
// the report say that the mono input was measured as dual mono.
void TestEndToEnd::containerAndDualMonoReachTheConsole() {
  TTerminalLog Log;
  TRealWindow Window;
  QTemporaryDir Dir;
  const QString In = Dir.filePath("in.wav"), Out = Dir.filePath("broadcast.flac");
  QVERIFY(WriteBytes(In, FloatWave()));

  TGUIForm& Form = Window.Form;
  Form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&Form));
  Form.InputEdit->setText(In);
  Form.OutputEdit->setText(Dir.filePath("broadcast.wav"));
  Form.SelectPageControl->setCurrentWidget(Form.LoudnessTabSheet);
  TLoudnessPage& Page = *Form.LoudnessTabSheet;
  Page.ContainerComboBox->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(Page.ContainerComboBox, Qt::Key_Down); // WAV to FLAC
  QCOMPARE(Page.ContainerComboBox->currentText(), "FLAC");
  QCOMPARE(Form.OutputEdit->text(), Out);
  QTest::mouseClick(Page.DualMonoCheckBox, Qt::LeftButton);
  QTest::mouseClick(Form.ReportCheckBox, Qt::LeftButton);
  QCOMPARE(Form.CmdLineMemo->toPlainText().split('\n').mid(2),
           QStringList({"/O=\"" + Out + "\"", "/U=-16", "/P=-1", "/D", "/R"}));
  QTest::mouseClick(Form.GoBitBtn, Qt::LeftButton);
  QCOMPARE(Window.Messages.Count(), 0);
  QVERIFY2(Log.WaitFor(WaitsForEnter), qPrintable(Log.Text()));
  const QString Shown = Log.Text();
  QVERIFY2(Shown.contains(EndedWell), qPrintable(Shown));
  QVERIFY2(Shown.contains("Dual mono: the mono input"), qPrintable(Shown));
  QFile Written(Out);
  QVERIFY(Written.open(QIODevice::ReadOnly));
  QCOMPARE(Written.read(4), QByteArray("fLaC"));
  QVERIFY(!QFileInfo::exists(Dir.filePath("broadcast.wav")));
  QVERIFY(OnTerminalWindow(Window.Terminal.Pid, {QStringLiteral("key"), QStringLiteral("Return")}));
  QVERIFY(WaitUntilEnded(Window.Terminal.Pid, 10000));
}

// A folder and album run from the loudness page: the Folders and Album boxes reach the real
// ampcon as /F= and /G with the output folder, which ampcon makes, and every file of the folder
// appears there whole.
void TestEndToEnd::folderAlbumRun() {
  TTerminalLog Log;
  TRealWindow Window;
  QTemporaryDir Dir;
  const QString In = Dir.filePath("the recordings"), Out = Dir.filePath("the album");
  QVERIFY(QDir().mkpath(In));
  const QStringList Names{"one.wav", "two.wav"};
  QVERIFY(WriteBytes(In + "/" + Names[0], FloatWave()));
  QVERIFY(WriteBytes(In + "/" + Names[1], FloatWave(0.25f)));

  TGUIForm& Form = Window.Form;
  Form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&Form));
  Form.InputEdit->setText(In);
  Form.OutputEdit->setText(Out);
  Form.SelectPageControl->setCurrentWidget(Form.LoudnessTabSheet);
  QTest::mouseClick(Form.FolderCheckBox, Qt::LeftButton);
  QTest::mouseClick(Form.AlbumCheckBox, Qt::LeftButton);
  QCOMPARE(Form.CmdLineMemo->toPlainText().split('\n').mid(1),
           QStringList({"/F=\"" + In + "\"", "/O=\"" + Out + "\"", "/U=-16", "/P=-1", "/G"}));
  QTest::mouseClick(Form.GoBitBtn, Qt::LeftButton);
  QCOMPARE(Window.Messages.Count(), 0);
  QVERIFY2(Log.WaitFor(WaitsForEnter), qPrintable(Log.Text()));
  for (const QString& Name : Names)
    QCOMPARE(DataBytes(Out + "/" + Name), qint64(4 * Frames));
  QVERIFY2(Log.Text().contains(EndedWell), qPrintable(Log.Text()));
  QVERIFY(OnTerminalWindow(Window.Terminal.Pid, {QStringLiteral("key"), QStringLiteral("Return")}));
  QVERIFY(WaitUntilEnded(Window.Terminal.Pid, 10000));
}

// Closing the terminal while ampcon waits at the overwrite question ends ampcon by the hang-up,
// and the file that was there stays as it was.
void TestEndToEnd::closingTheTerminalEndsTheRun() {
  QTemporaryDir Dir;
  const QString In = Dir.filePath("in.wav"), Out = Dir.filePath("closed window.wav");
  QVERIFY(WriteBytes(In, FloatWave()));
  QVERIFY(WriteBytes(Out, "keep"));

  TTerminalLog Log;
  TRealWindow Window;
  TGUIForm& Form = Window.Form;
  Form.InputEdit->setText(In);
  Form.OutputEdit->setText(Out);
  Form.SelectPageControl->setCurrentWidget(Form.ManualTabSheet);
  Form.ManualTabSheet->BoostEdit->setText("5");
  Form.ManualTabSheet->LimitEdit->setText("0.9");
  Form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&Form));
  QTest::mouseClick(Form.GoBitBtn, Qt::LeftButton);
  QCOMPARE(Window.Messages.Count(), 0);

  const QString Program = ConsolePathIn(Window.Host.ExecutableFolder());
  qint64 Console = 0;
  for (int Try = 0; Try < 200 && (Console = ProcessWith(Program, Out)) == 0; ++Try)
    QTest::qWait(50);
  QVERIFY(Console > 0);
  // At the question: the terminal shows it.
  QVERIFY2(Log.WaitFor(QStringLiteral("overwrite? [Y/N]: ")), qPrintable(Log.Text()));
  QVERIFY(Running(Console));
  QVERIFY(OnTerminalWindow(Window.Terminal.Pid, {QStringLiteral("windowkill")}));
  QVERIFY(WaitUntilEnded(Console, 10000));
  QVERIFY(WaitUntilEnded(Window.Terminal.Pid, 10000));
  QFile OutFile(Out);
  QVERIFY(OutFile.open(QIODevice::ReadOnly));
  QCOMPARE(OutFile.readAll(), QByteArray("keep"));
}

// A folder run on the manual page with the overwrite box: /F= and /Y reach the real ampcon,
// which replaces the outputs there already without asking, each with its whole boosted file.
void TestEndToEnd::manualFolderRunOverwrites() {
  TTerminalLog Log;
  TRealWindow Window;
  QTemporaryDir Dir;
  const QString In = Dir.filePath("the takes"), Out = Dir.filePath("the boosted");
  QVERIFY(QDir().mkpath(In));
  QVERIFY(QDir().mkpath(Out));
  const QStringList Names{"one.wav", "two.wav"};
  for (const QString& Name : Names) {
    QVERIFY(WriteBytes(In + "/" + Name, FloatWave()));
    QVERIFY(WriteBytes(Out + "/" + Name, "old"));
  }

  TGUIForm& Form = Window.Form;
  Form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&Form));
  Form.InputEdit->setText(In);
  Form.OutputEdit->setText(Out);
  QTabBar* Bar = Form.SelectPageControl->tabBar();
  QTest::mouseClick(Bar, Qt::LeftButton, {}, Bar->tabRect(0).center());
  QTest::mouseClick(Form.FolderCheckBox, Qt::LeftButton);
  QTest::mouseClick(Form.OverwriteCheckBox, Qt::LeftButton);
  QVERIFY(!Form.AlbumCheckBox->isEnabled());
  QCOMPARE(Form.CmdLineMemo->toPlainText().split('\n').mid(1),
           QStringList({"/F=\"" + In + "\"", "/O=\"" + Out + "\"", "/B=5", "/L=0.95", "/Y"}));
  QTest::mouseClick(Form.GoBitBtn, Qt::LeftButton);
  QCOMPARE(Window.Messages.Count(), 0);

  QVERIFY2(Log.WaitFor(WaitsForEnter), qPrintable(Log.Text()));
  QVERIFY2(Log.Text().contains(EndedWell), qPrintable(Log.Text()));
  QVERIFY2(!Log.Text().contains(QStringLiteral("overwrite?")), qPrintable(Log.Text()));
  for (const QString& Name : Names)
    QCOMPARE(QFileInfo(Out + "/" + Name).size(), qint64(44 + 4 * Frames));
  QVERIFY(OnTerminalWindow(Window.Terminal.Pid, {QStringLiteral("key"), QStringLiteral("Return")}));
  QVERIFY(WaitUntilEnded(Window.Terminal.Pid, 10000));
}

// The terminal the window starts is wider than the 80 columns of a folder run's summary: the
// size the run itself sees there, asked of the terminal by stty.
void TestEndToEnd::terminalWiderThanTheSummary() {
  TTerminalLog Log;
  TRealWindow Window;
  const QString Stty = QStandardPaths::findExecutable(QStringLiteral("stty"));
  if (Stty.isEmpty())
    QSKIP("stty is not on the search path");
  QCOMPARE(Window.Starter.Start(Stty + " size", {Stty, QStringLiteral("size")}),
           TStartResult::Started);
  QVERIFY2(Log.WaitFor(WaitsForEnter), qPrintable(Log.Text()));
  QVERIFY2(Log.Text().contains(QStringLiteral("%1 %2").arg(TerminalRows).arg(TerminalColumns)),
           qPrintable(Log.Text()));
  QVERIFY(OnTerminalWindow(Window.Terminal.Pid, {QStringLiteral("key"), QStringLiteral("Return")}));
  QVERIFY(WaitUntilEnded(Window.Terminal.Pid, 10000));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
