// The files of a folder run: the folders, the listing and the one question.
#include "folder/FolderSet.h"

#include "passes/CandidatePass.h"
#include "run/SystemError.h"

#include "OtherContainers.h"
#include "SampleLayout.h"
#include "WalkedOpen.h"
#include "WaveUI.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ampliva {

namespace {

// The names of the containers that a folder run reads, in any case.
constexpr const char* AudioNames[] = {".wav", ".wave", ".rf64", ".w64", ".aif",  ".aiff", ".aifc",
                                      ".caf", ".flac", ".ogg",  ".oga", ".opus", ".mp3"};

// Compares only the tail of the name, and wants at least one character before the ending: "a.WAV"
// (5 characters) is compared from offset 1 and matches, while a file named just ".wav" does not.
bool IsWaveName(const std::string& Name) {
  for (const char* Ending : AudioNames) {
    const std::size_t Length = std::strlen(Ending);
    if (Name.size() > Length && ::strcasecmp(Name.c_str() + Name.size() - Length, Ending) == 0)
      return true;
  }
  return false;
}

// The frames a file's header promises, for the progress; 0 where it cannot be read (its run
// then fails with the reason).
uint64_t PromisedFrames(FileHandle File) {
  try {
    if (IsOtherContainer(File.Fd()))
      return ContainerFrames(File.Fd()).value_or(0);
    TExtWaveFile W;
    W.ReadsExtensible = true;
    W.StrictHeader = true;
    W.LoadHeader(std::move(File));
    struct stat St {};
    // The samples are counted from where LoadHeader leaves the file.
    const off_t Start = W.FileHandle.Position();
    if (::fstat(W.FileHandle.Fd(), &St) != 0 || Start < 0)
      return 0;
    // A start at or past the file's end gives 0 bytes; subtracting regardless would wrap to a huge
    // unsigned size.
    return DataFrames(W, St.st_size > Start ? static_cast<uint64_t>(St.st_size - Start) : 0);
  } catch (const std::exception&) {
    // A bad header does not take the file out of the set: with 0 frames it adds nothing to the
    // progress total and sorts last in EveryFile.
    return 0;
  }
}

// Why an entry that was not opened is skipped.
std::string SkipReason(const TWalkedOpen& Open) {
  // The refused link is tested first, so that its reason wins over whatever else the walk
  // recorded.
  if (!Open.RefusedLink.empty())
    return "a link of another user in a shared folder: not followed";
  if (Open.Found && S_ISDIR(Open.Stat.st_mode))
    return "is a folder";
  if (Open.Found && !S_ISREG(Open.Stat.st_mode))
    return "not a regular file";
  if (Open.Error == ENOENT)
    return "a link that leads nowhere";
  return "unreadable: " + SystemErrorText(Open.Error);
}

EInOutError FolderError(const char* Which, const std::string& Shown, const TWalkedOpen& Open) {
  if (!Open.RefusedLink.empty())
    return EInOutError(std::string(Which) + " folder \"" + Shown + "\": \"" + Open.RefusedLink +
                       "\" is a symbolic link of another user in a shared folder: not followed.");
  return EInOutError(std::string(Which) + " folder \"" + Shown +
                     "\": " + SystemErrorText(Open.Error) + ".");
}

} // namespace

TFolderSet OpenFolders(const std::string& InFolder, const std::string& OutFolder, bool Dry) {
  TFolderSet F;
  F.InShown = InFolder;
  F.OutShown = OutFolder;
  TWalkedOpen In = OpenFolder(InFolder);
  if (!In.File.IsOpen()) {
    // ENOENT and ENOTDIR get plainer words, but only without a refused link, which FolderError
    // names instead.
    if (In.RefusedLink.empty() && In.Error == ENOENT)
      throw EInOutError("Input folder \"" + F.InShown + "\" does not exist.");
    if (In.RefusedLink.empty() && In.Error == ENOTDIR)
      throw EInOutError("Input folder \"" + F.InShown + "\" is not a folder.");
    throw FolderError("Input", F.InShown, In);
  }
  bool Made = false;
  TWalkedOpen Out = Dry ? OpenFolder(OutFolder) : HoldFolder(OutFolder, Made);
  // The missing folder is the expected case of a dry run; other failures to open it fall through
  // to the errors below.
  if (Dry && !Out.File.IsOpen() && Out.RefusedLink.empty() && Out.Error == ENOENT) {
    F.Out = FileHandle(::fcntl(In.File.Fd(), F_DUPFD_CLOEXEC, 0));
    if (!F.Out.IsOpen())
      throw EInOutError("Input folder \"" + F.InShown + "\" cannot be read.");
    F.In = std::move(In.File);
    return F;
  }
  if (!Out.File.IsOpen()) {
    if (Out.RefusedLink.empty() && Out.Error == ENOTDIR)
      throw EInOutError("Output folder \"" + F.OutShown + "\" is not a folder.");
    if (Out.RefusedLink.empty() && Out.Error == ENOENT)
      throw EInOutError("Cannot create the output folder \"" + F.OutShown +
                        "\": its parent folder does not exist.");
    throw FolderError("Output", F.OutShown, Out);
  }
  // Another spelling of the same folder (a link) would replace every input by its output.
  if (In.Stat.st_dev == Out.Stat.st_dev && In.Stat.st_ino == Out.Stat.st_ino)
    throw EInOutError("Output folder = input folder = \"" + F.InShown + "\"");
  F.In = std::move(In.File);
  F.Out = std::move(Out.File);
  return F;
}

std::vector<TFileResult> ListFiles(TFolderSet& Folders) {
  // The listing reads a descriptor of its own: the held one stays at the folder's start.
  const std::unique_ptr<DIR, int (*)(DIR*)> Dir(
      ::fdopendir(::openat(Folders.In.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), ::closedir);
  // Covers both calls: a failed openat gives -1, on which fdopendir fails too.
  if (!Dir)
    throw EInOutError("Input folder \"" + Folders.InShown + "\" cannot be read.");
  std::vector<TFileResult> Files;
  while (const dirent* Entry = ::readdir(Dir.get())) {
    TFileResult File;
    File.Name = Entry->d_name;
    // Only the name is judged here, so a folder called "x.wav" is listed too and gets its skip
    // reason below.
    if (IsWaveName(File.Name))
      Files.push_back(std::move(File));
  }
  if (Files.empty())
    throw EInOutError("Input folder \"" + Folders.InShown +
                      "\" holds no audio file (.wav .wave .rf64 .w64 .aif .aiff .aifc .caf .flac "
                      ".ogg .oga .opus .mp3).");
  // readdir promises no order. This one goes by bytes: "B.wav" comes before "a.wav".
  std::sort(Files.begin(), Files.end(),
            [](const TFileResult& A, const TFileResult& B) { return A.Name < B.Name; });
  auto Inputs = std::make_shared<std::vector<TFileId>>();
  for (TFileResult& F : Files) {
    TWalkedOpen Open = OpenToRead(F.Name, Folders.In.Fd(), Folders.InShown);
    if (!Open.File.IsOpen()) {
      F.Skipped = SkipReason(Open);
      continue;
    }
    // Only files that opened are recorded, by identity as well as by name. The path is for
    // display.
    Inputs->push_back({Open.Stat.st_dev, Open.Stat.st_ino, Folders.InShown + "/" + F.Name});
    // The handle is given away, so each file is closed again before the next is opened.
    F.Frames = PromisedFrames(std::move(Open.File));
  }
  // Shared, not copied: FileRun hands this same list to every file's run.
  Folders.Inputs = std::move(Inputs);
  return Files;
}

void AskForTheSet(const TRunState& S, TFolderSet& Folders, std::vector<TFileResult>& Files) {
  Folders.Overwrite = S.Command.Overwrite;
  if (Folders.Overwrite)
    return;
  // Pointers into Files, valid because nothing is added or removed before they are used.
  std::vector<TFileResult*> Existing;
  for (TFileResult& F : Files) {
    struct stat St {};
    // A link counts as an existing output even if it leads nowhere, as it is not followed. Skipped
    // entries write nothing and so are not asked about.
    if (F.Skipped.empty() &&
        ::fstatat(Folders.Out.Fd(), F.Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0)
      Existing.push_back(&F);
  }
  if (Existing.empty())
    return;
  Folders.Overwrite = AskYesNo(
      std::to_string(Existing.size()) +
      (Existing.size() == 1 ? " output file already exists" : " output files already exist") +
      " in \"" + Folders.OutShown + "\", overwrite?");
  // No: the earlier files stay as they are, and their inputs are not run.
  if (!Folders.Overwrite)
    for (TFileResult* F : Existing) {
      // Both are needed: a non-empty Skipped keeps the file out of EveryFile and the progress
      // total, and Kept makes the summary count it as kept, not as skipped.
      F->Kept = true;
      F->Skipped = "kept";
    }
}

// An upper bound: OnWorkers starts no more threads than there are files, so 3 files on 8 cores get
// 3.
unsigned FolderWorkers() {
  return UsableCores();
}

} // namespace ampliva
