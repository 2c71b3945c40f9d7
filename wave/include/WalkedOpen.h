// Inputs and folders opened by the walk that outputs take (output/NameWalk.h): a path is followed
// one part at a time, and a symbolic link of another user in a sticky folder that everyone may
// write is never followed, whatever the system's fs.protected_symlinks says. What the walk finds
// is told, not raised: the caller words each refusal for its own run.
#pragma once

#include "FileHandle.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace ampliva {

struct TWalkedOpen {
  FileHandle File;         // open where it worked
  struct stat Stat {};     // what is at the name (after every link), where Found
  bool Found = false;      // something is at the name
  std::string RefusedLink; // another user's link that stopped the walk, as the path spells it
  int Error = 0;           // else the system's error where the name could not be opened
};

// Opens the file Name for reading, without waiting (a FIFO put there would make a plain open wait
// for a writer) and without taking a terminal. A relative Name starts from the folder From (a held
// descriptor, or AT_FDCWD); ShownFrom names that folder in RefusedLink. A folder at the name is
// not opened (Error EISDIR), nor a FIFO, socket or device (Error ENXIO): only Stat tells what it
// is.
TWalkedOpen OpenToRead(const std::string& Name, int From = AT_FDCWD,
                       const std::string& ShownFrom = {});

// Opens the folder Name for listing (O_RDONLY | O_DIRECTORY), walked the same way.
TWalkedOpen OpenFolder(const std::string& Name, int From = AT_FDCWD,
                       const std::string& ShownFrom = {});

// Holds the folder Name (O_PATH), made with mkdirat under its held parent where its last part is
// missing (0777 less the umask; the parent must exist): outputs are then created relative to the
// held descriptor, never by a path that a swapped link could lead elsewhere. Made tells whether
// it was made.
TWalkedOpen HoldFolder(const std::string& Name, bool& Made, int From = AT_FDCWD,
                       const std::string& ShownFrom = {});

} // namespace ampliva
