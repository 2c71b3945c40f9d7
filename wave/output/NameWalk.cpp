// The walk to an output's folder and name (rules in NameWalk.h).
#include "output/NameWalk.h"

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

// Whether the system's rule for others' links in shared folders lets the link Link in Folder be
// followed: its owner is the user running or the folder's owner, or the folder is not both
// sticky and writable by everyone.
bool MayFollow(int Folder, const struct stat& Link) {
  if (Link.st_uid == ::geteuid())
    return true;
  struct stat Dir;
  if (::fstat(Folder, &Dir) != 0)
    return false;
  if ((Dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
    return true;
  return Dir.st_uid == Link.st_uid;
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

TWalkedName WalkToName(const std::string& FileName) {
  TWalkedName Walked;
  // A name that ends in a slash names a folder: no file is made or replaced there, as the system
  // refuses to create one (a file's name followed by a slash is not a folder).
  if (FileName.empty() || FileName.back() == '/')
    return Walked;
  const bool Absolute = FileName.front() == '/';
  ampliva::FileHandle Folder = OpenFolder(AT_FDCWD, Absolute ? "/" : ".");
  // The folder as the path spells it, for messages: a relative path from the working folder's
  // name where that can be had (the walk itself starts from its descriptor).
  std::string Shown = Absolute ? "/" : WorkingFolderName();
  std::deque<std::string> Left = Parts(FileName);
  int Links = 0;
  while (Folder.IsOpen() && !Left.empty()) {
    const std::string Part = std::move(Left.front());
    Left.pop_front();
    const bool Last = Left.empty();
    if (Part == "." || Part == "..") {
      if (Last)
        return Walked; // names a folder
      if (Part == "..")
        Folder = OpenFolder(Folder.Fd(), "..");
      Shown = Joined(Shown, Part);
      continue;
    }
    struct stat St;
    if (::fstatat(Folder.Fd(), Part.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(St.st_mode)) {
      if (!MayFollow(Folder.Fd(), St)) {
        Walked.RefusedLink = Joined(Shown, Part);
        return Walked;
      }
      if (InProc(Folder.Fd())) {
        if (Last) {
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
      if (++Links > MaxLinks || Length <= 0 || static_cast<std::size_t>(Length) >= Target.size())
        return Walked;
      Target.resize(static_cast<std::size_t>(Length));
      // A link that ends the path and leads to a folder name (".../") names a folder.
      if (Last && Target.back() == '/')
        return Walked;
      if (Target.front() == '/') {
        Folder = OpenFolder(AT_FDCWD, "/");
        Shown.assign(1, '/'); // not = "/": a false -Wrestrict of GCC 12
      }
      std::deque<std::string> Spliced = Parts(Target);
      if (Last && Spliced.empty())
        return Walked; // the root folder
      Left.insert(Left.begin(), Spliced.begin(), Spliced.end());
      continue;
    }
    if (Last) {
      Walked.Folder = std::move(Folder);
      Walked.Base = Part;
      return Walked;
    }
    Folder = OpenFolder(Folder.Fd(), Part.c_str());
    Shown = Joined(Shown, Part);
  }
  return Walked;
}

} // namespace ampliva::detail
