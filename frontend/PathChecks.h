// The checks Go runs on the two paths before anything starts: the input must be there and be
// what the run reads (a file, or a folder for a folder run), and the output must be able to be
// made where it is named.
#pragma once

#include <QString>

namespace ampwin {

// The message that stops the run, or empty when the paths may be started with. Folders: the
// two paths name the folders of a folder run.
QString PathFault(const QString& Input, const QString& Output, bool Folders);

} // namespace ampwin
