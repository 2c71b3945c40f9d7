// The text the window makes from its settings: the preview lines and the command that Go runs,
// both as one displayable line and as the argument vector that is actually started.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace ampwin {

enum class TPage { None, Manual, Auto, Loudness };

// A snapshot of the window's settings, field texts exactly as typed.
struct TRunSettings {
  QString ConsolePath;
  QString Input;
  QString Output;
  TPage Page = TPage::Auto;
  QString Boost;
  QString Limit;
  QString Avg;
  QString Max;
  QString Target;      // the loudness page's target loudness
  QString Ceiling;     // the loudness page's true-peak ceiling
  bool Folder = false; // the loudness page's check boxes: folders instead of files,
  bool Album = false;  // one curve for the whole folder,
  bool Report = false; // and the loudness report
  bool TypeTicked = false;
  int TypeIndex = 1;
};

// Whether the two paths name folders: the loudness page is active with its folder box ticked.
// The page's check boxes count only while it is active, like its fields; the album only with
// folders.
bool FolderRun(const TRunSettings& Settings);

// The preview: one argument per line, lower-case option letters, paths inside double quotes.
QStringList PreviewLines(const TRunSettings& Settings);

struct TCommand {
  QString Line;          // one line, upper-case letters, paths inside double quotes
  QStringList Arguments; // the program, then each option with its value as typed
};

// Go's command, or the message that stops it (no page, no type item).
struct TComposed {
  std::optional<TCommand> Command;
  QString Failure;
};
TComposed ComposeCommand(const TRunSettings& Settings);

} // namespace ampwin
