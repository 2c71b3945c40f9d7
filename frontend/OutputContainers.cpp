#include "OutputContainers.h"

#include <iterator>

namespace ampwin {

namespace {

// Where the file name's ending begins (its dot), or -1: a leading dot makes a hidden name, not
// an ending, and "." and ".." are folders.
qsizetype EndingDot(const QString& Path, qsizetype NameStart) {
  const qsizetype Dot = Path.lastIndexOf(QLatin1Char('.'));
  if (Dot <= NameStart)
    return -1;
  const QStringView Name = QStringView(Path).mid(NameStart);
  if (Name == u"..")
    return -1;
  return Dot;
}

qsizetype NameStart(const QString& Path) {
  return Path.lastIndexOf(QLatin1Char('/')) + 1;
}

} // namespace

QStringList ContainerCaptions() {
  QStringList Captions;
  for (const TOutputContainer& Container : OutputContainers)
    Captions << QLatin1String(Container.Caption);
  return Captions;
}

QString WithSuffix(const QString& Path, const QString& Suffix) {
  const qsizetype Start = NameStart(Path);
  if (Suffix.isEmpty() || Start == Path.size() || QStringView(Path).mid(Start) == u"." ||
      QStringView(Path).mid(Start) == u"..")
    return Path;
  const qsizetype Dot = EndingDot(Path, Start);
  return (Dot < 0 ? Path : Path.left(Dot)) + QLatin1Char('.') + Suffix;
}

int ContainerOfName(const QString& Path) {
  const qsizetype Dot = EndingDot(Path, NameStart(Path));
  if (Dot < 0)
    return 0;
  const QStringView Ending = QStringView(Path).mid(Dot + 1);
  for (int Index = 1; Index < int(std::size(OutputContainers)); ++Index)
    if (Ending.compare(QLatin1String(OutputContainers[Index].Suffix), Qt::CaseInsensitive) == 0)
      return Index;
  return 0;
}

} // namespace ampwin
