#include "PathChecks.h"

#include "Paths.h"

#include <QFileInfo>

namespace ampwin {

namespace {

// What a path is meant to name, for the message that says it names the other kind.
QString KindFault(const QString& Role, const QString& Path, bool Folders) {
  return Folders ? QStringLiteral("%1 folder \"%2\" is a file, not a folder.").arg(Role, Path)
                 : QStringLiteral("%1 file \"%2\" is a folder, not a file.").arg(Role, Path);
}

// Whether Info names an existing thing of the other kind than the run reads or writes.
bool OtherKind(const QFileInfo& Info, bool Folders) {
  return Folders ? Info.exists() && !Info.isDir() : Info.isDir();
}

} // namespace

QString PathFault(const QString& Input, const QString& Output, bool Folders) {
  const QFileInfo In(Input);
  if (OtherKind(In, Folders))
    return KindFault(QStringLiteral("Input"), Input, Folders);
  if (Folders ? !In.isDir() : !In.isFile())
    return (Folders ? QStringLiteral("Input folder \"%1\" does not exist.")
                    : QStringLiteral("Input file \"%1\" does not exist."))
        .arg(Input);
  // The folder the output is made in; ampcon makes the output folder of a folder run itself.
  const QString Trimmed = Folders ? WithoutTrailingSlashes(Output) : Output;
  if (OtherKind(QFileInfo(Trimmed), Folders))
    return KindFault(QStringLiteral("Output"), Output, Folders);
  const QString OutputFolder = FolderPart(Trimmed);
  if (OutputFolder.isEmpty() || !QFileInfo(OutputFolder).isDir())
    return QStringLiteral("Output path \"%1\" does not exist.").arg(OutputFolder);
  return QString();
}

} // namespace ampwin
