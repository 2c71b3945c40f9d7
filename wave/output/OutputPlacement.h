// Where SaveHeader writes the output until it is whole, and how the whole output then takes its
// name in one step, by the rules of docs/whole-or-nothing.md. Internal to the WaveEngine unit;
// TExtWaveFile owns one per output.
//
// The ways, chosen when the output is created and never changed later:
// - Unnamed: an O_TMPFILE file in the folder of the name's real path, linked onto the name
//   (linkat never replaces) or, where it replaces a file, linked to a hidden temporary name and
//   renamed onto the name. An unfinished output has no name: it vanishes with its descriptor,
//   whatever ends the process. It is linked through its /proc/self/fd link, or, where /proc is
//   missing, by its descriptor (AT_EMPTY_PATH), where the process may (CAP_DAC_READ_SEARCH, as
//   root has it); else the hidden temporary below is taken.
// - Temporary: where the file system has no unnamed files, or one could not be named later, a
//   hidden temporary in the same folder (created with O_EXCL), renamed onto the name at the end;
//   a failed run, or one ended by a catchable signal, removes it (SIGKILL leaves it). Never in an
//   append-only folder, where it could be neither
//   renamed nor removed: the create fails there before anything is made.
// - InPlace: the named regular file itself, emptied and written, where its folder lets the user
//   write the file but create nothing beside it, keeps every name it holds (append-only), or is
//   sticky and the file is another user's. A failed run removes it where it may, and empties it
//   where it may not, so that no header claims audio the file lacks; SIGKILL leaves what was
//   written under the full header.
// - Stream: a device, FIFO or socket at the name (/dev/null, a pipe's reader), written as it is.
// A link of /proc to an open file (/dev/fd/N, /dev/stdout, /proc/self/fd/N) is the file that the
// descriptor holds: a pipe, socket or device is a stream, a regular file (named or deleted) is
// written in place.
#pragma once

#include "EndingSignals.h"
#include "FileHandle.h"
#include "WaveEngine.h"
#include "output/NameWalk.h"

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace ampliva::detail {

class TOutputPlacement {
public:
  enum class TWay { Unnamed, Temporary, InPlace, Stream };

  // Opens the file that the output for FileName is written into and gives its descriptor to
  // File. The path is walked as the system walks it (NameWalk.h): a symbolic link of another user
  // in a shared sticky folder is not followed, and raises EInOutError naming the link before
  // anything is asked or made. A name that exists and is not a folder is replaced only with
  // AlwaysReplace or when MayOverwrite agrees (without a check: never); else EWaveError "Output
  // file already exists.". A replaced file's permission bits carry over to its successor, and its
  // owner and group where the process may set them, then its ACL and extended attributes
  // (KeptAttributes.h), fail-closed; a new file gets 0666 less the umask. A symbolic link at the
  // name stays: the file it leads to is the one written or replaced. Raises EInOutError "File I/O
  // error writing RIFF header." where no way can work (a folder at the name, a name ending in a
  // slash, a file the user may not write, the input held open for reading under another name, an
  // attribute of the replaced file that cannot be carried over). The open of a stream runs in
  // WhileWaiting, where one is given: a FIFO's open waits for its reader. A device, FIFO or socket
  // of another user in a shared sticky folder is never opened (the rule of fs.protected_fifos).
  // Options.From and ShownFrom start a relative FileName's walk; without Options.Streams a device,
  // FIFO or socket at the name is refused; Options.CheckExisting sees the file at the name first.
  static std::unique_ptr<TOutputPlacement> Create(const std::string& FileName, bool AlwaysReplace,
                                                  const TExtWaveFile::TCreateOptions& Options,
                                                  ampliva::FileHandle& File);

  // Gives the output written through File its name, in one step, after setting again what the
  // writes took from a replacement (its capabilities, its set-id bits). Without Replace, a file
  // that took the name meanwhile stays and the run fails with EWaveError "Output file already
  // exists."; any other failure raises EInOutError "File I/O error naming the output file.".
  // Afterwards the output is finished: nothing undoes it.
  void Name(const ampliva::FileHandle& File);

  // What undoes the output while it is unfinished.
  TUnfinishedOutput Unfinished() const noexcept;

  TWay Way() const { return Way_; }

private:
  TOutputPlacement() = default;
  // The output reached through a link of /proc to an open file (NameWalk.h): a stream, or the
  // regular file the descriptor holds, written in place.
  void CreateByDescriptor(const TWalkedName& Walked, const std::string& FileName,
                          bool AlwaysReplace, const TExtWaveFile::TOverwriteCheck& MayOverwrite,
                          ampliva::FileHandle& File,
                          const TExtWaveFile::TWaitingOpen& WhileWaiting);
  // Takes the created output's identity and arms its undoing.
  void Arm(const ampliva::FileHandle& File, const struct stat& Output);

  TWay Way_ = TWay::Stream;
  bool Replace_ = false;
  bool Finished_ = false;
  bool ByDescriptor_ = false;  // Unnamed: linked by its descriptor, /proc being missing
  bool AppendOnly_ = false;    // the folder keeps its names (chattr +a)
  ampliva::FileHandle Folder_; // O_PATH descriptor of the folder that holds the name
  std::string Base_;           // the name within Folder_
  std::string Temporary_;      // the hidden temporary (Temporary way)
  dev_t Device_ = 0;           // the output's identity
  ino_t Inode_ = 0;
  int OutputFd_ = -1; // the output's descriptor (InPlace: emptied where it may not be removed)
  bool KeepsGuards_ = false;          // a replacement that keeps the earlier file's guards
  mode_t Mode_ = 0;                   // a replacement's permission bits, kept after writing
  std::vector<char> Capability_;      // a replacement's capabilities, set after writing
  std::unique_ptr<TArmedUndo> Armed_; // a signal's undo, while the output is unfinished
};

} // namespace ampliva::detail
