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

// The loudness page's flags, in the order they are written: album, then report.
QStringList LoudnessFlags(const TRunSettings& Settings) {
  QStringList Flags;
  if (Settings.Page != TPage::Loudness)
    return Flags;
  if (FolderRun(Settings) && Settings.Album)
    Flags << QStringLiteral("g");
  if (Settings.Report)
    Flags << QStringLiteral("r");
  return Flags;
}

QString InputLetter(const TRunSettings& Settings) {
  return FolderRun(Settings) ? QStringLiteral("f") : QStringLiteral("i");
}

} // namespace

bool FolderRun(const TRunSettings& Settings) {
  return Settings.Page == TPage::Loudness && Settings.Folder;
}

QStringList PreviewLines(const TRunSettings& Settings) {
  QStringList Lines;
  Lines << Quote + Settings.ConsolePath + Quote;
  Lines << QLatin1Char('/') + InputLetter(Settings) + QLatin1Char('=') + Quote + Settings.Input +
               Quote;
  Lines << QStringLiteral("/o=") + Quote + Settings.Output + Quote;
  if (Settings.Page == TPage::Manual)
    Lines << QStringLiteral("/b=") + Settings.Boost << QStringLiteral("/l=") + Settings.Limit;
  else if (Settings.Page == TPage::Auto)
    Lines << QStringLiteral("/a=") + Settings.Avg << QStringLiteral("/m=") + Settings.Max;
  else if (Settings.Page == TPage::Loudness)
    Lines << QStringLiteral("/u=") + Settings.Target << QStringLiteral("/p=") + Settings.Ceiling;
  for (const QString& Flag : LoudnessFlags(Settings))
    Lines << QLatin1Char('/') + Flag;
  if (Settings.TypeTicked && !TypeValue(Settings.TypeIndex).isEmpty())
    Lines << QStringLiteral("/t=") + TypeValue(Settings.TypeIndex);
  return Lines;
}

TComposed ComposeCommand(const TRunSettings& Settings) {
  QList<TOption> Options{{InputLetter(Settings).toUpper(), Settings.Input, true},
                         {QStringLiteral("O"), Settings.Output, true}};
  if (Settings.Page == TPage::Manual)
    Options << TOption{QStringLiteral("B"), Settings.Boost, false}
            << TOption{QStringLiteral("L"), Settings.Limit, false};
  else if (Settings.Page == TPage::Auto)
    Options << TOption{QStringLiteral("A"), Settings.Avg, false}
            << TOption{QStringLiteral("M"), Settings.Max, false};
  else if (Settings.Page == TPage::Loudness)
    Options << TOption{QStringLiteral("U"), Settings.Target, false}
            << TOption{QStringLiteral("P"), Settings.Ceiling, false};
  else
    return {std::nullopt, QStringLiteral("Invalid active page control ???")};
  for (const QString& Flag : LoudnessFlags(Settings))
    Options << TOption{Flag.toUpper(), QString(), false, true};
  if (Settings.TypeTicked) {
    const QString Type = TypeValue(Settings.TypeIndex);
    if (Type.isEmpty())
      return {std::nullopt, QStringLiteral("Invalid output type ???")};
    Options << TOption{QStringLiteral("T"), Type, false};
  }

  // The quotes only delimit values in the displayed line; the argument vector carries each
  // value as typed, so nothing in a field is ever interpreted.
  TCommand Command{Quote + Settings.ConsolePath + Quote, {Settings.ConsolePath}};
  for (const TOption& Option : Options) {
    const QString Head =
        QLatin1Char('/') + Option.Letter + (Option.Flag ? QString() : QStringLiteral("="));
    Command.Line +=
        QLatin1Char(' ') + Head + (Option.Quoted ? Quote + Option.Value + Quote : Option.Value);
    Command.Arguments << Head + Option.Value;
  }
  return {Command, QString()};
}

} // namespace ampwin
