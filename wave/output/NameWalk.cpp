// The walk to an output's folder and name (rules in NameWalk.h).
#include "output/NameWalk.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace ampliva::detail {

namespace {

// Symbolic links followed at most, as the system does.
constexpr int MaxLinks = 40;

// The parts of a path between its slashes, empty ones dropped.
std::deque<std::string> Parts(const std::string& Path) {
  std::deque<std::string> Result;
  std::size_t Start = 0;
  while (Start <= Path.size()) {
    const std::size_t Slash = std::min(Path.find('/', Start), Path.size());
    if (Slash > Start)
      Result.push_back(Path.substr(Start, Slash - Start));
    Start = Slash + 1;
  }
  return Result;
}

std::string Joined(const std::string& Folder, const std::string& Name) {
  if (Folder.empty())
    return Name;
  return Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

std::string WorkingFolderName() {
  std::string Buffer(PATH_MAX, '\0');
  if (::getcwd(Buffer.data(), Buffer.size()) == nullptr)
    return {};
  Buffer.resize(Buffer.find('\0'));
  return Buffer;
}

ampliva::FileHandle OpenFolder(int At, const char* Name) {
  return ampliva::FileHandle(::openat(At, Name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether Folder is a folder of /proc, whose links lead to open files and folders rather than to
// the paths their texts spell (a deleted file's text ends in " (deleted)", a pipe's is
// "pipe:[N]").
bool InProc(int Folder) {
  struct statfs Fs;
  return ::fstatfs(Folder, &Fs) == 0 && Fs.f_type == PROC_SUPER_MAGIC;
}

} // namespace

namespace {

// The walk of both: to the folder that holds the name's last part, or (ToFolder) into the folder
// that the whole path names.
TWalkedName Walk(const std::string& FileName, int From, const std::string& ShownFrom,
                 bool ToFolder) {
  TWalkedName Walked;
  if (FileName.empty())
    return Walked;
  // A name that ends in a slash names a folder: no file is made or replaced there, as the system
  // refuses to create one (a file's name followed by a slash is not a folder).
  if (!ToFolder && FileName.back() == '/') {
    Walked.Error = EISDIR;
    return Walked;
  }
  const bool Absolute = FileName.front() == '/';
  ampliva::FileHandle Folder = OpenFolder(Absolute ? AT_FDCWD : From, Absolute ? "/" : ".");
  // The folder as the path spells it, for messages: a relative path from the working folder's
  // name where that can be had (the walk itself starts from its descriptor), or from the name
  // the caller gives its starting folder.
  std::string Shown = Absolute ? "/" : From == AT_FDCWD ? WorkingFolderName() : ShownFrom;
  std::deque<std::string> Left = Parts(FileName);
  int Links = 0;
  while (Folder.IsOpen() && !Left.empty()) {
    const std::string Part = std::move(Left.front());
    Left.pop_front();
    const bool Last = Left.empty();
    if (Part == "." || Part == "..") {
      if (Last && !ToFolder) {
        Walked.Error = EISDIR; // names a folder
        return Walked;
      }
      if (Part == "..")
        Folder = OpenFolder(Folder.Fd(), "..");
      Shown = Joined(Shown, Part);
      continue;
    }
    struct stat St;
    if (::fstatat(Folder.Fd(), Part.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(St.st_mode)) {
      if (!Trusted(Folder.Fd(), St)) {
        Walked.RefusedLink = Joined(Shown, Part);
        return Walked;
      }
      if (InProc(Folder.Fd())) {
        if (Last && !ToFolder) {
          Walked.Folder = std::move(Folder);
          Walked.Base = Part;
          Walked.ByDescriptor = true;
          return Walked;
        }
        Folder = ampliva::FileHandle(
            ::openat(Folder.Fd(), Part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        Shown = Joined(Shown, Part);
        continue;
      }
      std::string Target(PATH_MAX, '\0');
      const ssize_t Length = ::readlinkat(Folder.Fd(), Part.c_str(), Target.data(), Target.size());
      if (++Links > MaxLinks || Length <= 0 || static_cast<std::size_t>(Length) >= Target.size()) {
        Walked.Error = Links > MaxLinks ? ELOOP : errno;
        return Walked;
      }
      Target.resize(static_cast<std::size_t>(Length));
      // A link that ends the path and leads to a folder name (".../") names a folder.
      if (Last && Target.back() == '/' && !ToFolder) {
        Walked.Error = EISDIR;
        return Walked;
      }
      if (Target.front() == '/') {
        Folder = OpenFolder(AT_FDCWD, "/");
        Shown.assign(1, '/'); // not = "/": a false -Wrestrict of GCC 12
      }
      std::deque<std::string> Spliced = Parts(Target);
      if (Last && Spliced.empty() && !ToFolder) {
        Walked.Error = EISDIR; // the root folder
        return Walked;
      }
      Left.insert(Left.begin(), Spliced.begin(), Spliced.end());
      continue;
    }
    if (Last && !ToFolder) {
      Walked.Folder = std::move(Folder);
      Walked.Base = Part;
      return Walked;
    }
    Folder = OpenFolder(Folder.Fd(), Part.c_str());
    Shown = Joined(Shown, Part);
  }
  if (!Folder.IsOpen())
    Walked.Error = errno; // of the open that failed, which ended the walk
  else if (ToFolder)
    Walked.Folder = std::move(Folder);
  return Walked;
}

} // namespace

bool Trusted(int Folder, const struct stat& Entry) {
  if (Entry.st_uid == ::geteuid())
    return true;
  struct stat Dir;
  if (::fstat(Folder, &Dir) != 0)
    return false;
  if ((Dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
    return true;
  return Dir.st_uid == Entry.st_uid;
}

TWalkedName WalkToName(const std::string& FileName, int From, const std::string& ShownFrom) {
  return Walk(FileName, From, ShownFrom, false);
}

TWalkedName WalkToFolder(const std::string& FolderName, int From, const std::string& ShownFrom) {
  return Walk(FolderName, From, ShownFrom, true);
}

} // namespace ampliva::detail
