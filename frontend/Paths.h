// Path forms of the front end: the console program beside our executable, absolute names, and
// the folder part of a typed name.
#pragma once

#include <QString>

namespace ampwin {

inline const QString ConsoleFileName = QStringLiteral("ampcon");

// The console program's absolute, normalised path inside Folder.
QString ConsolePathIn(const QString& Folder);

// Name made absolute against the current folder, with "." and ".." resolved lexically.
QString AbsolutePath(const QString& Name);

// Everything before the last "/", keeping "/" for a name in the root; empty without a folder.
QString FolderPart(const QString& Name);

// A folder's name without the slashes that may end it, so that FolderPart gives the folder it is
// in; the root stays "/".
QString WithoutTrailingSlashes(const QString& Folder);

} // namespace ampwin
