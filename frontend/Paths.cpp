#include "Paths.h"

#include <QDir>

namespace ampwin {

QString ConsolePathIn(const QString& Folder) {
  QString Path = Folder;
  if (!Path.endsWith(QLatin1Char('/')))
    Path += QLatin1Char('/');
  return AbsolutePath(Path + ConsoleFileName);
}

QString AbsolutePath(const QString& Name) {
  return QDir::cleanPath(QDir::current().absoluteFilePath(Name));
}

QString FolderPart(const QString& Name) {
  const qsizetype Slash = Name.lastIndexOf(QLatin1Char('/'));
  if (Slash < 0)
    return QString();
  return Slash == 0 ? QStringLiteral("/") : Name.left(Slash);
}

QString WithoutTrailingSlashes(const QString& Folder) {
  qsizetype Length = Folder.size();
  while (Length > 1 && Folder[Length - 1] == QLatin1Char('/'))
    --Length;
  return Folder.left(Length);
}

} // namespace ampwin
