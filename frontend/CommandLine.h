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
  QString Target;         // the loudness page's target loudness
  QString Ceiling;        // the loudness page's true-peak ceiling
  bool DualMono = false;  // the loudness page's dual mono box
  bool Folder = false;    // the run's check boxes: folders instead of files,
  bool Album = false;     // one curve for the whole folder (automatic and loudness modes),
  bool Report = false;    // the loudness report,
  bool Overwrite = false; // and outputs replaced without asking
  bool TypeTicked = false;
  int TypeIndex = 1;
};

// Whether the two paths name folders: the folder box is ticked, whatever the page.
bool FolderRun(const TRunSettings& Settings);

// Whether the album box counts: a folder run in automatic or loudness mode, the modes whose
// targets ampcon can set for a whole set.
bool AlbumRun(const TRunSettings& Settings);

// The preview: the command Go starts, one argument per line, exactly as in its displayed line
// (upper-case letters, paths inside double quotes).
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
