// The preview lines, Go's command line with its argument vector (the run's folder, album,
// report and overwrite boxes and the dual mono box among them), the path forms, and the endings
// the output container gives a name.
#include "CommandLine.h"
#include "OutputContainers.h"
#include "Paths.h"

#include <QDir>
#include <QTest>

using namespace ampwin;

namespace {

// Checks how a run's settings turn into text and arguments, and how paths and file endings are
// derived, without starting a program. Example fills one known TRunSettings, and the command tests
// vary its page, type box, paths and run flags before handing it to PreviewLines and
// ComposeCommand. The two results are held against the same expected options, so preview, command
// line and argument vector cannot drift apart unnoticed. The later tests call one path or
// container function per row and need no settings. Tests share no state: each call of Example
// returns a fresh value.
TRunSettings Example(TPage Page, bool Ticked, int Item) {
  TRunSettings Settings;
  Settings.ConsolePath = QStringLiteral("/opt/tools/ampcon");
  Settings.Input = QStringLiteral("/audio/in.wav");
  Settings.Output = QStringLiteral("/audio/out.wav");
  Settings.Page = Page;
  Settings.Boost = QStringLiteral("5");
  Settings.Limit = QStringLiteral("0.95");
  Settings.Avg = QStringLiteral("-6");
  Settings.Max = QStringLiteral("-0.5");
  Settings.Target = QStringLiteral("-16");
  Settings.Ceiling = QStringLiteral("-1");
  Settings.TypeTicked = Ticked;
  Settings.TypeIndex = Item;
  return Settings;
}

} // namespace

// Qt Test runs each private slot as a test and pairs it by name with its _data slot, so renaming
// one of a pair leaves the test without its rows. A test with a _data slot runs once for each row,
// and hostileTextsStayWhole, which has none, runs once.
class TestCommandLine : public QObject {
  Q_OBJECT
private slots:
  void preview_data();
  void preview();
  void command_data();
  void command();
  void hostileTextsStayWhole();
  void folderAlbumReport_data();
  void folderAlbumReport();
  void folderPart_data();
  void folderPart();
  void withoutTrailingSlashes_data();
  void withoutTrailingSlashes();
  void consolePath_data();
  void consolePath();
  void withSuffix_data();
  void withSuffix();
  void containerOfName_data();
  void containerOfName();
};

// Rows hold only what follows the program, input and output, since those three lines are the same
// for each row and preview() puts them in front.
void TestCommandLine::preview_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<bool>("ticked");
  QTest::addColumn<int>("item");
  QTest::addColumn<QStringList>("tail");
  // These options repeat the numbers set in Example, so a change there must be made here and in
  // the rows of the other command tests too.
  const QStringList Manual{"/B=5", "/L=0.95"}, Auto{"/A=-6", "/M=-0.5"},
      Loudness{"/U=-16", "/P=-1"};
  // The value after /T= is not the item's index: item 0 gives f, 1 gives 2, 2 gives 3 and 3 gives
  // 4.
  QTest::newRow("manual, float") << int(TPage::Manual) << true << 0 << Manual + QStringList{"/T=f"};
  // An item is chosen here, yet no /T= is expected: the tick decides whether the type is written,
  // and the item only which one.
  QTest::newRow("auto, unticked") << int(TPage::Auto) << false << 3 << Auto;
  QTest::newRow("auto, int 16") << int(TPage::Auto) << true << 1 << Auto + QStringList{"/T=2"};
  QTest::newRow("int 24") << int(TPage::Auto) << true << 2 << Auto + QStringList{"/T=3"};
  QTest::newRow("int 32") << int(TPage::Auto) << true << 3 << Auto + QStringList{"/T=4"};
  // The preview must cope with a half-made choice: with the box ticked and no item it just leaves
  // /T= out. ComposeCommand refuses the same state with a failure text.
  QTest::newRow("ticked, no item") << int(TPage::Auto) << true << -1 << Auto;
  QTest::newRow("loudness, unticked") << int(TPage::Loudness) << false << 0 << Loudness;
  QTest::newRow("loudness, int 32")
      << int(TPage::Loudness) << true << 3 << Loudness + QStringList{"/T=4"};
  // Without a page the preview still shows program, input and output, with no options after them.
  QTest::newRow("no page") << int(TPage::None) << false << 1 << QStringList();
}

void TestCommandLine::preview() {
  // QFETCH looks a column up by the variable's name and checks its type, so these names must stay
  // equal to the strings given to addColumn.
  QFETCH(int, page);
  QFETCH(bool, ticked);
  QFETCH(int, item);
  QFETCH(QStringList, tail);
  const QStringList Head{"\"/opt/tools/ampcon\"", "/I=\"/audio/in.wav\"", "/O=\"/audio/out.wav\""};
  // Whole lists are compared, so a surplus line or a changed order fails as well as a wrong value.
  QCOMPARE(PreviewLines(Example(TPage(page), ticked, item)), Head + tail);
}

// Each row states the quoted line in full and the unquoted options apart from it, so that quoting
// in one cannot hide a mistake in the other. A row with a failure text leaves line and tail empty,
// as command() returns before it reads them.
void TestCommandLine::command_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<bool>("ticked");
  QTest::addColumn<int>("item");
  QTest::addColumn<QString>("line");
  QTest::addColumn<QStringList>("tail");
  QTest::addColumn<QString>("failure");
  QTest::newRow("manual, float")
      << int(TPage::Manual) << true << 0
      << "\"/opt/tools/ampcon\" /I=\"/audio/in.wav\" /O=\"/audio/out.wav\" /B=5 /L=0.95 /T=f"
      << QStringList{"/B=5", "/L=0.95", "/T=f"} << "";
  QTest::newRow("auto, unticked")
      << int(TPage::Auto) << false << 2
      << "\"/opt/tools/ampcon\" /I=\"/audio/in.wav\" /O=\"/audio/out.wav\" /A=-6 /M=-0.5"
      << QStringList{"/A=-6", "/M=-0.5"} << "";
  QTest::newRow("int 24") << int(TPage::Auto) << true << 2
                          << "\"/opt/tools/ampcon\" /I=\"/audio/in.wav\" /O=\"/audio/out.wav\" "
                             "/A=-6 /M=-0.5 /T=3"
                          << QStringList{"/A=-6", "/M=-0.5", "/T=3"} << "";
  QTest::newRow("loudness, unticked")
      << int(TPage::Loudness) << false << 0
      << "\"/opt/tools/ampcon\" /I=\"/audio/in.wav\" /O=\"/audio/out.wav\" /U=-16 /P=-1"
      << QStringList{"/U=-16", "/P=-1"} << "";
  QTest::newRow("loudness, float")
      << int(TPage::Loudness) << true << 0
      << "\"/opt/tools/ampcon\" /I=\"/audio/in.wav\" /O=\"/audio/out.wav\" /U=-16 /P=-1 /T=f"
      << QStringList{"/U=-16", "/P=-1", "/T=f"} << "";
  QTest::newRow("no page") << int(TPage::None) << false << 1 << "" << QStringList()
                           << "Invalid active page control ???";
  // The type is checked even though the page is valid: ticked with item -1 must give no command at
  // all, rather than one without /T=.
  QTest::newRow("no item") << int(TPage::Manual) << true << -1 << "" << QStringList()
                           << "Invalid output type ???";
}

void TestCommandLine::command() {
  QFETCH(int, page);
  QFETCH(bool, ticked);
  QFETCH(int, item);
  QFETCH(QString, line);
  QFETCH(QStringList, tail);
  QFETCH(QString, failure);
  const TComposed Composed = ComposeCommand(Example(TPage(page), ticked, item));
  QCOMPARE(Composed.Failure, failure);
  // A result is either a command or a failure text, never both and never neither.
  QCOMPARE(Composed.Command.has_value(), failure.isEmpty());
  // The rows that expect a failure end here, because the optional is empty and must not be
  // dereferenced below.
  if (!Composed.Command)
    return;
  QCOMPARE(Composed.Command->Line, line);
  // The preview is the started line, one argument a line.
  QCOMPARE(PreviewLines(Example(TPage(page), ticked, item)).join(' '), line);
  // The vector starts with the program's own path and carries the paths without quotes:
  // /I="/audio/in.wav" in the line is /I=/audio/in.wav here. Quotes left in would become part of
  // the file's name.
  QCOMPARE(Composed.Command->Arguments,
           QStringList({"/opt/tools/ampcon", "/I=/audio/in.wav", "/O=/audio/out.wav"}) + tail);
}

// Texts full of blanks, quotes and shell signs must each arrive as one argument, unchanged.
// Nothing is trimmed, split or escaped in the vector, so a boost of " 5" becomes "/B= 5" with its
// blank.
void TestCommandLine::hostileTextsStayWhole() {
  TRunSettings Settings = Example(TPage::Manual, false, 1);
  Settings.Input = QStringLiteral("/a b/\"q\" $(touch x); `id`.wav");
  Settings.Output = QStringLiteral("/o ; rm -rf ~/\"'.wav");
  Settings.Boost = QStringLiteral(" 5");
  const TComposed Composed = ComposeCommand(Settings);
  QVERIFY(Composed.Command);
  QCOMPARE(Composed.Command->Arguments, QStringList({Settings.ConsolePath, "/I=" + Settings.Input,
                                                     "/O=" + Settings.Output, "/B= 5", "/L=0.95"}));
  // Index 1 is the input's line. The preview puts quotes around the path and leaves those inside
  // it as they were typed.
  QCOMPARE(PreviewLines(Settings)[1], "/I=\"" + Settings.Input + "\"");

  Settings.Page = TPage::Loudness;
  Settings.Target = QStringLiteral(" -14; id");
  Settings.Ceiling = QStringLiteral("-1 -2");
  const TComposed Loudness = ComposeCommand(Settings);
  QVERIFY(Loudness.Command);
  // mid(3) skips program, input and output. "-1 -2" holds a blank and still makes the single
  // argument "/P=-1 -2".
  QCOMPARE(Loudness.Command->Arguments.mid(3), QStringList({"/U= -14; id", "/P=-1 -2"}));
  QCOMPARE(PreviewLines(Settings).mid(3), QStringList({"/U= -14; id", "/P=-1 -2"}));
}

void TestCommandLine::folderAlbumReport_data() {
  // Values are streamed in the order of the columns, and six of them are bools in a row, so two
  // swapped values still compile and quietly test another box.
  QTest::addColumn<int>("page");
  QTest::addColumn<bool>("folder");
  QTest::addColumn<bool>("album");
  QTest::addColumn<bool>("report");
  QTest::addColumn<bool>("overwrite");
  QTest::addColumn<bool>("ticked");           // output type int 16
  QTest::addColumn<bool>("dualMono");         // the loudness page's box
  QTest::addColumn<QStringList>("arguments"); // after the program, as started
  const int Manual = int(TPage::Manual), Auto = int(TPage::Auto), Loudness = int(TPage::Loudness);
  QTest::newRow("folders") << Loudness << true << false << false << false << false << false
                           << QStringList{"/F=/audio/in", "/O=/audio/out", "/U=-16", "/P=-1"};
  QTest::newRow("album") << Loudness << true << true << false << false << false << false
                         << QStringList{"/F=/audio/in", "/O=/audio/out", "/U=-16", "/P=-1", "/G"};
  QTest::newRow("album, report, overwrite, type")
      << Loudness << true << true << true << true << true << false
      << QStringList{"/F=/audio/in", "/O=/audio/out", "/U=-16", "/P=-1", "/G", "/R", "/Y", "/T=2"};
  QTest::newRow("report of a file run")
      << Loudness << false << false << true << false << false << false
      << QStringList{"/I=/audio/in", "/O=/audio/out", "/U=-16", "/P=-1", "/R"};
  // Album counts only together with Folder: ticked alone it adds no /G, and the run goes on
  // without a failure.
  QTest::newRow("album without folders")
      << Loudness << false << true << false << false << false << false
      << QStringList{"/I=/audio/in", "/O=/audio/out", "/U=-16", "/P=-1"};
  QTest::newRow("manual folders: no album in manual mode")
      << Manual << true << true << true << false << false << false
      << QStringList{"/F=/audio/in", "/O=/audio/out", "/B=5", "/L=0.95", "/R"};
  QTest::newRow("automatic album")
      << Auto << true << true << false << false << true << false
      << QStringList{"/F=/audio/in", "/O=/audio/out", "/A=-6", "/M=-0.5", "/G", "/T=2"};
  QTest::newRow("manual file run, overwrite")
      << Manual << false << false << false << true << false << false
      << QStringList{"/I=/audio/in", "/O=/audio/out", "/B=5", "/L=0.95", "/Y"};
  QTest::newRow("dual mono") << Loudness << false << false << false << false << false << true
                             << QStringList{"/I=/audio/in", "/O=/audio/out", "/U=-16", "/P=-1",
                                            "/D"};
  // With all boxes ticked this row fixes the full order: the page's two values, /D, /G, /R, /Y and
  // last /T=.
  QTest::newRow("dual mono before the run's flags and the type")
      << Loudness << true << true << true << true << true << true
      << QStringList{"/F=/audio/in", "/O=/audio/out", "/U=-16", "/P=-1", "/D", "/G", "/R",
                     "/Y",           "/T=2"};
  // A box may stay ticked while another page is active, so the page decides whether /D is written,
  // not the tick alone.
  QTest::newRow("dual mono left ticked: not in automatic mode")
      << Auto << false << false << true << false << false << true
      << QStringList{"/I=/audio/in", "/O=/audio/out", "/A=-6", "/M=-0.5", "/R"};
  QTest::newRow("dual mono left ticked: not in manual mode")
      << Manual << false << false << false << false << false << true
      << QStringList{"/I=/audio/in", "/O=/audio/out", "/B=5", "/L=0.95"};
}

// The run's boxes in every mode: the line, the argument vector and the preview carry the same
// options in the same order, the paths quoted in the line and the preview only.
void TestCommandLine::folderAlbumReport() {
  QFETCH(int, page);
  QFETCH(bool, folder);
  QFETCH(bool, album);
  QFETCH(bool, report);
  QFETCH(bool, overwrite);
  QFETCH(bool, ticked);
  QFETCH(bool, dualMono);
  QFETCH(QStringList, arguments);
  // The item is always 1, so a ticked row ends in /T=2 and an unticked one has no type.
  TRunSettings Settings = Example(TPage(page), ticked, 1);
  Settings.Input = QStringLiteral("/audio/in");
  Settings.Output = QStringLiteral("/audio/out");
  Settings.Folder = folder;
  Settings.Album = album;
  Settings.Report = report;
  Settings.Overwrite = overwrite;
  Settings.DualMono = dualMono;
  // The expected first argument doubles as the expected answer of FolderRun: /F= for a folder run,
  // /I= for a file run.
  QCOMPARE(FolderRun(Settings), arguments[0].startsWith("/F="));
  const TComposed Composed = ComposeCommand(Settings);
  QVERIFY(Composed.Command);
  QCOMPARE(Composed.Command->Arguments, QStringList{"/opt/tools/ampcon"} + arguments);
  // The quoted form is built from the row's plain arguments, so each row states its options just
  // once.
  QStringList Line{"\"/opt/tools/ampcon\""};
  for (int Index = 0; Index < arguments.size(); ++Index) {
    QString Argument = arguments[Index];
    // Only the first two arguments are paths. The opening quote goes in at index 3, behind the
    // three signs of the option: /F=/audio/in becomes /F="/audio/in".
    if (Index < 2)
      Argument.insert(3, '"').append('"');
    Line << Argument;
  }
  QCOMPARE(Composed.Command->Line, Line.join(' '));
  QCOMPARE(PreviewLines(Settings), Line);
}

void TestCommandLine::folderPart_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("folder");
  QTest::newRow("no folder") << "out.wav"
                             << "";
  // The slash is normally cut off with the name, but for a file in the root it is the whole folder
  // and has to stay; an empty result would mean no folder, as for "out.wav".
  QTest::newRow("root") << "/out.wav"
                        << "/";
  QTest::newRow("nested") << "/a b/c/out.wav"
                          << "/a b/c";
  QTest::newRow("relative") << "sub/out.wav"
                            << "sub";
  QTest::newRow("trailing slash") << "/a/"
                                  << "/a";
  QTest::newRow("empty") << ""
                         << "";
}

void TestCommandLine::folderPart() {
  QFETCH(QString, name);
  QFETCH(QString, folder);
  QCOMPARE(FolderPart(name), folder);
}

void TestCommandLine::withoutTrailingSlashes_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("trimmed");
  QTest::newRow("none") << "/a/b"
                        << "/a/b";
  // FolderPart alone would turn "/a/b/" into "/a/b", the folder itself. With the slash taken off
  // first it gives the parent, "/a".
  QTest::newRow("one") << "/a/b/"
                       << "/a/b";
  QTest::newRow("several") << "a//"
                           << "a";
  QTest::newRow("root") << "/"
                        << "/";
  // A path made only of slashes keeps one, so that the root does not turn into an empty path.
  QTest::newRow("root twice") << "//"
                              << "/";
  QTest::newRow("empty") << ""
                         << "";
}

// The folder a folder run's output folder is made in: FolderPart after the trailing slashes.
void TestCommandLine::withoutTrailingSlashes() {
  QFETCH(QString, folder);
  QFETCH(QString, trimmed);
  QCOMPARE(WithoutTrailingSlashes(folder), trimmed);
}

void TestCommandLine::consolePath_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("path");
  QTest::newRow("folder") << "/opt/tools"
                          << "/opt/tools/ampcon";
  QTest::newRow("root") << "/"
                        << "/ampcon";
  QTest::newRow("trailing slash") << "/opt/tools/"
                                  << "/opt/tools/ampcon";
  // The path is tidied as well as joined: "." drops out and "x/.." cancels, which leaves
  // /opt/tools.
  QTest::newRow("dot segments") << "/opt/./x/../tools"
                                << "/opt/tools/ampcon";
  // A relative folder is resolved against the current one, so the expected path can only be worked
  // out when the test runs.
  QTest::newRow("relative") << "rel" << QDir::currentPath() + "/rel/ampcon";
}

void TestCommandLine::consolePath() {
  QFETCH(QString, folder);
  QFETCH(QString, path);
  QCOMPARE(ConsolePathIn(folder), path);
}

// Only the ending of the last path component may change. A dot in a folder's name or at the start
// of a hidden name begins no ending, so "/a/.take" gains .mp3. Paths that name no file, such as
// "", "/a/" and "/a/..", come back unchanged, and so does a path given an empty suffix.
void TestCommandLine::withSuffix_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("suffix");
  QTest::addColumn<QString>("result");
  const struct {
    const char *Name, *Path, *Suffix, *Result;
  } Rows[] = {
      {"ending replaced", "/a/out.wav", "flac", "/a/out.flac"},
      {"ending added", "/a/out", "flac", "/a/out.flac"},
      {"last ending only", "/a/take.1.wav", "ogg", "/a/take.1.ogg"},
      {"dot in a folder's name", "/a.b/out", "caf", "/a.b/out.caf"},
      {"hidden name", "/a/.take", "mp3", "/a/.take.mp3"},
      {"ending in capitals", "/a/OUT.WAV", "aiff", "/a/OUT.aiff"},
      {"relative", "out.flac", "opus", "out.opus"},
      {"blanks kept", "/my music/take 1.wav", "w64", "/my music/take 1.w64"},
      {"empty", "", "flac", ""},
      {"folder", "/a/", "flac", "/a/"},
      {"parent folder", "/a/..", "wav", "/a/.."},
      {"the name as it is", "/a/out.wav", "", "/a/out.wav"},
  };
  for (const auto& Row : Rows)
    QTest::newRow(Row.Name) << QString(Row.Path) << QString(Row.Suffix) << QString(Row.Result);
}

void TestCommandLine::withSuffix() {
  QFETCH(QString, path);
  QFETCH(QString, suffix);
  QFETCH(QString, result);
  QCOMPARE(WithSuffix(path, suffix), result);
}

// Case is ignored in the ending, as OUT.Opus shows. A name with no ending, with one that the list
// lacks (rf64), or with a dot only in its folder or at its start falls to the entry that follows
// the output's name.
void TestCommandLine::containerOfName_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("caption");
  const struct {
    const char *Path, *Caption;
  } Rows[] = {
      {"/a/out.wav", "WAV"},
      {"/a/out.flac", "FLAC"},
      {"/a/out.aiff", "AIFF"},
      {"/a/out.w64", "W64"},
      {"/a/out.caf", "CAF"},
      {"/a/out.mp3", "MP3"},
      {"/a/OUT.Opus", "Opus"},
      {"/a/out.ogg", "Ogg"},
      {"/a/out.rf64", "as the output's name"},
      {"/a/out", "as the output's name"},
      {"/a.flac/out", "as the output's name"},
      {"/a/.ogg", "as the output's name"},
      {"", "as the output's name"},
  };
  for (const auto& Row : Rows)
    QTest::newRow(*Row.Path ? Row.Path : "empty") << QString(Row.Path) << QString(Row.Caption);
}

// The entry the list shows for an output's name, and the ending each entry gives back the same
// entry.
void TestCommandLine::containerOfName() {
  QFETCH(QString, path);
  QFETCH(QString, caption);
  const int Index = ContainerOfName(path);
  // value() gives an empty string for an index outside the list, so a wrong index fails the
  // comparison instead of reading past the end.
  QCOMPARE(ContainerCaptions().value(Index), caption);
  // Captions and OutputContainers must share one order, since the same index is used for both.
  // "/b/x" has no ending of its own, so with the suffix flac it becomes /b/x.flac and the entry
  // found must come from that suffix. Entry 0 is left out of this round trip.
  if (Index > 0)
    QCOMPARE(ContainerOfName(WithSuffix("/b/x", OutputContainers[Index].Suffix)), Index);
}

// This main creates no application object, which is enough for functions on strings and lists; a
// test that needs widgets or an event loop would need another one.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
