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

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace ampliva::detail {

// The system's rule for others' entries in shared folders (fs.protected_symlinks for links,
// fs.protected_fifos for FIFOs and devices), kept whatever those settings are: an entry of
// Folder may be followed or opened when it belongs to the user running or to the folder's owner,
// or when the folder is not both sticky and writable by everyone.
bool Trusted(int Folder, const struct stat& Entry);

struct TWalkedName {
  ampliva::FileHandle Folder; // O_PATH descriptor of the folder that holds Base; not open when
                              // the path leads nowhere (a missing folder, a loop, a folder name)
  std::string Base;           // the name within Folder, never a symbolic link when walked
  std::string RefusedLink;    // a link that is not followed, as the path spells it; the walk
                              // stopped there
  int Error = 0;              // where the walk failed: the system's error (ENOENT, ENOTDIR,
                              // EACCES, ELOOP, ...)
  bool ByDescriptor = false;  // Base is a link of /proc to an open file (/dev/fd/N, /dev/stdout,
                              // /proc/self/fd/N): its text names no path, and the file is the one
                              // that opening the link itself reaches
};

// The folder and name that FileName leads to. A relative FileName starts from the folder From
// (a descriptor, or AT_FDCWD for the working folder); ShownFrom names that folder in RefusedLink.
TWalkedName WalkToName(const std::string& FileName, int From = AT_FDCWD,
                       const std::string& ShownFrom = {});
// The folder that FolderName names, walked the same way, in Folder (Base empty): ".", "..", a
// trailing slash and a link to a folder all lead into it.
TWalkedName WalkToFolder(const std::string& FolderName, int From = AT_FDCWD,
                         const std::string& ShownFrom = {});

} // namespace ampliva::detail
