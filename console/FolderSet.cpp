// The files of a folder run: the folders, the listing and the one question.
#include "FolderSet.h"

#include "CandidatePass.h"
#include "Driver.h"
#include "SampleLayout.h"
#include "WaveUI.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ampliva {

namespace {

bool IsWaveName(const std::string& Name) {
  return Name.size() > 4 && ::strcasecmp(Name.c_str() + Name.size() - 4, ".wav") == 0;
}

// The frames a file's header promises, for the progress; 0 where it cannot be read (its run
// then fails with the reason).
uint64_t PromisedFrames(const std::string& Path) {
  try {
    TExtWaveFile W;
    W.ReadsExtensible = true;
    W.StrictHeader = true;
    W.LoadHeader(Path);
    struct stat St {};
    const off_t Start = W.FileHandle.Position();
    if (::fstat(W.FileHandle.Fd(), &St) != 0 || Start < 0)
      return 0;
    return DataFrames(W, St.st_size > Start ? static_cast<uint64_t>(St.st_size - Start) : 0);
  } catch (const std::exception&) {
    return 0;
  }
}

} // namespace

TFolderSet OpenFolders(const std::string& InFolder, const std::string& OutFolder) {
  TFolderSet F;
  const std::string Cwd = CurrentDirectory();
  F.InFolder = InFolder;
  F.OutFolder = OutFolder;
  F.InShown = AbsolutePath(InFolder, Cwd);
  F.OutShown = AbsolutePath(OutFolder, Cwd);
  struct stat In {};
  if (::stat(InFolder.c_str(), &In) != 0)
    throw EInOutError("Input folder \"" + F.InShown + "\" does not exist.");
  if (!S_ISDIR(In.st_mode))
    throw EInOutError("Input folder \"" + F.InShown + "\" is not a folder.");
  struct stat Out {};
  if (::stat(OutFolder.c_str(), &Out) != 0) {
    // Made where it is missing (its parent must exist), with the bits the umask leaves.
    if (errno != ENOENT || ::mkdir(OutFolder.c_str(), 0777) != 0 ||
        ::stat(OutFolder.c_str(), &Out) != 0)
      throw EInOutError("Cannot create the output folder \"" + F.OutShown + "\".");
  }
  if (!S_ISDIR(Out.st_mode))
    throw EInOutError("Output folder \"" + F.OutShown + "\" is not a folder.");
  // Another spelling of the same folder (a link) would replace every input by its output.
  if (In.st_dev == Out.st_dev && In.st_ino == Out.st_ino)
    throw EInOutError("Output folder = input folder = \"" + F.InShown + "\"");
  return F;
}

std::vector<TFileResult> ListFiles(const TFolderSet& Folders) {
  const std::unique_ptr<DIR, int (*)(DIR*)> Dir(::opendir(Folders.InFolder.c_str()), ::closedir);
  if (!Dir)
    throw EInOutError("Input folder \"" + Folders.InShown + "\" cannot be read.");
  std::vector<TFileResult> Files;
  while (const dirent* Entry = ::readdir(Dir.get())) {
    const std::string Name = Entry->d_name;
    struct stat St {};
    if (IsWaveName(Name) && ::fstatat(::dirfd(Dir.get()), Name.c_str(), &St, 0) == 0 &&
        S_ISREG(St.st_mode)) {
      TFileResult File;
      File.Name = Name;
      Files.push_back(std::move(File));
    }
  }
  if (Files.empty())
    throw EInOutError("Input folder \"" + Folders.InShown + "\" holds no .wav file.");
  std::sort(Files.begin(), Files.end(),
            [](const TFileResult& A, const TFileResult& B) { return A.Name < B.Name; });
  for (TFileResult& F : Files)
    F.Frames = PromisedFrames(Folders.InFolder + "/" + F.Name);
  return Files;
}

void AskForTheSet(const TRunState& S, TFolderSet& Folders, const std::vector<TFileResult>& Files) {
  Folders.Overwrite = S.ParamList.Flag("y");
  if (Folders.Overwrite)
    return;
  std::size_t Existing = 0;
  for (const TFileResult& F : Files) {
    struct stat St {};
    if (::lstat((Folders.OutFolder + "/" + F.Name).c_str(), &St) == 0)
      ++Existing;
  }
  if (Existing == 0)
    return;
  Folders.Overwrite =
      AskYesNo(std::to_string(Existing) +
               (Existing == 1 ? " output file already exists" : " output files already exist") +
               " in \"" + Folders.OutShown + "\", overwrite?");
}

unsigned FolderWorkers() {
  return CandidateLanes();
}

} // namespace ampliva
