// The folder and name that an output's path leads to, found one part at a time the way the
// system follows paths, so that the output is made or replaced where the system itself would
// make or replace it. Internal to the WaveEngine unit.
//
// A symbolic link met on the way (at the name or in a folder of the path) is followed only where
// the system lets others' links be followed with fs.protected_symlinks: a link in a sticky folder
// that everyone may write leads on only when it belongs to the user running or to the folder's
// owner. The rule holds whatever that setting is, since the link is followed here and not by the
// kernel, and it holds for ".." after such a link too. A link of /proc (/proc/self, the
// descriptors of /proc/self/fd) leads where the system's open of it leads, never by its text: the
// path is walked as given, never resolved as text first. A path that ends in a slash leads nowhere.
#pragma once

#include "FileHandle.h"

#include <string>

namespace ampliva::detail {

struct TWalkedName {
  ampliva::FileHandle Folder; // O_PATH descriptor of the folder that holds Base; not open when
                              // the path leads nowhere (a missing folder, a loop, a folder name)
  std::string Base;           // the name within Folder, never a symbolic link when walked
  std::string RefusedLink;    // a link that is not followed, as the path spells it; the walk
                              // stopped there
  bool ByDescriptor = false;  // Base is a link of /proc to an open file (/dev/fd/N, /dev/stdout,
                              // /proc/self/fd/N): its text names no path, and the file is the one
                              // that opening the link itself reaches
};

TWalkedName WalkToName(const std::string& FileName);

} // namespace ampliva::detail
