#include "CommandLine.h"

namespace ampwin {

namespace {

const QChar Quote = QLatin1Char('"');

// The value of the type option for a radio item, empty for no item.
QString TypeValue(int Index) {
  static const char* const Values[] = {"f", "2", "3", "4"};
  if (Index < 0 || Index > 3)
    return QString();
  return QLatin1String(Values[Index]);
}

struct TOption {
  QString Letter;
  QString Value;
  bool Quoted;
  bool Flag = false; // written without "=" and value
};

// The run's flags, in the order they are written: album, report, overwrite.
QStringList Flags(const TRunSettings& Settings) {
  QStringList Flags;
  if (AlbumRun(Settings) && Settings.Album)
    Flags << QStringLiteral("G");
  if (Settings.Report)
    Flags << QStringLiteral("R");
  if (Settings.Overwrite)
    Flags << QStringLiteral("Y");
  return Flags;
}

// The options after the program, in the order they are written; without the mode's options when
// no page is active, and without the type when no item is chosen.
QList<TOption> Options(const TRunSettings& Settings) {
  QList<TOption> Options{
      {FolderRun(Settings) ? QStringLiteral("F") : QStringLiteral("I"), Settings.Input, true},
      {QStringLiteral("O"), Settings.Output, true}};
  if (Settings.Page == TPage::Manual)
    Options << TOption{QStringLiteral("B"), Settings.Boost, false}
            << TOption{QStringLiteral("L"), Settings.Limit, false};
  else if (Settings.Page == TPage::Auto)
    Options << TOption{QStringLiteral("A"), Settings.Avg, false}
            << TOption{QStringLiteral("M"), Settings.Max, false};
  else if (Settings.Page == TPage::Loudness) {
    Options << TOption{QStringLiteral("U"), Settings.Target, false}
            << TOption{QStringLiteral("P"), Settings.Ceiling, false};
    // Dual mono belongs to the page's targets, so it follows them and counts on that page only.
    if (Settings.DualMono)
      Options << TOption{QStringLiteral("D"), QString(), false, true};
  }
  for (const QString& Flag : Flags(Settings))
    Options << TOption{Flag, QString(), false, true};
  const QString Type = TypeValue(Settings.TypeIndex);
  if (Settings.TypeTicked && !Type.isEmpty())
    Options << TOption{QStringLiteral("T"), Type, false};
  return Options;
}

QString Head(const TOption& Option) {
  return QLatin1Char('/') + Option.Letter + (Option.Flag ? QString() : QStringLiteral("="));
}

// The program and the options as the displayed line shows them, one a line: the quotes only
// delimit values there.
QStringList Shown(const TRunSettings& Settings) {
  QStringList Lines{Quote + Settings.ConsolePath + Quote};
  for (const TOption& Option : Options(Settings))
    Lines << Head(Option) + (Option.Quoted ? Quote + Option.Value + Quote : Option.Value);
  return Lines;
}

} // namespace

bool FolderRun(const TRunSettings& Settings) {
  return Settings.Folder;
}

bool AlbumRun(const TRunSettings& Settings) {
  return FolderRun(Settings) && (Settings.Page == TPage::Auto || Settings.Page == TPage::Loudness);
}

QStringList PreviewLines(const TRunSettings& Settings) {
  return Shown(Settings);
}

TComposed ComposeCommand(const TRunSettings& Settings) {
  if (Settings.Page == TPage::None)
    return {std::nullopt, QStringLiteral("Invalid active page control ???")};
  if (Settings.TypeTicked && TypeValue(Settings.TypeIndex).isEmpty())
    return {std::nullopt, QStringLiteral("Invalid output type ???")};
  // The argument vector carries each value as typed, so nothing in a field is ever interpreted.
  TCommand Command{Shown(Settings).join(QLatin1Char(' ')), {Settings.ConsolePath}};
  for (const TOption& Option : Options(Settings))
    Command.Arguments << Head(Option) + Option.Value;
  return {Command, QString()};
}

} // namespace ampwin
