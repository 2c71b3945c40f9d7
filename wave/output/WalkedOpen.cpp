// Inputs and folders opened by the outputs' walk (rules in WalkedOpen.h).
#include "WalkedOpen.h"

#include "output/NameWalk.h"

#include <cerrno>

namespace ampliva {

namespace {

// The walk's refusal or failure, carried over.
bool Failed(detail::TWalkedName& Walked, TWalkedOpen& Result) {
  if (!Walked.RefusedLink.empty()) {
    Result.RefusedLink = std::move(Walked.RefusedLink);
    return true;
  }
  if (!Walked.Folder.IsOpen()) {
    Result.Error = Walked.Error != 0 ? Walked.Error : ENOENT;
    return true;
  }
  return false;
}

} // namespace

TWalkedOpen OpenToRead(const std::string& Name, int From, const std::string& ShownFrom) {
  TWalkedOpen Result;
  detail::TWalkedName Walked = detail::WalkToName(Name, From, ShownFrom);
  if (Failed(Walked, Result))
    return Result;
  // A link of /proc leads where its open leads (/dev/fd/N onto an open file): followed there.
  const int Follow = Walked.ByDescriptor ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::fstatat(Walked.Folder.Fd(), Walked.Base.c_str(), &Result.Stat, Follow) != 0) {
    Result.Error = errno;
    return Result;
  }
  Result.Found = true;
  if (S_ISDIR(Result.Stat.st_mode) || !S_ISREG(Result.Stat.st_mode)) {
    Result.Error = S_ISDIR(Result.Stat.st_mode) ? EISDIR : ENXIO;
    return Result;
  }
  const int NoFollow = Walked.ByDescriptor ? 0 : O_NOFOLLOW;
  Result.File = FileHandle(::openat(Walked.Folder.Fd(), Walked.Base.c_str(),
                                    O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | NoFollow));
  if (!Result.File.IsOpen()) {
    Result.Error = errno;
    return Result;
  }
  // What was opened is what counts: a FIFO put in place of the file since its check is refused.
  if (::fstat(Result.File.Fd(), &Result.Stat) != 0 || !S_ISREG(Result.Stat.st_mode)) {
    Result.Error = ENXIO;
    Result.File.Close();
    return Result;
  }
  ::fcntl(Result.File.Fd(), F_SETFL, ::fcntl(Result.File.Fd(), F_GETFL) & ~O_NONBLOCK);
  return Result;
}

TWalkedOpen OpenFolder(const std::string& Name, int From, const std::string& ShownFrom) {
  TWalkedOpen Result;
  detail::TWalkedName Walked = detail::WalkToFolder(Name, From, ShownFrom);
  if (Failed(Walked, Result))
    return Result;
  Result.File = FileHandle(::openat(Walked.Folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!Result.File.IsOpen() || ::fstat(Result.File.Fd(), &Result.Stat) != 0) {
    Result.Error = errno;
    Result.File.Close();
    return Result;
  }
  Result.Found = true;
  return Result;
}

TWalkedOpen HoldFolder(const std::string& Name, bool& Made, int From,
                       const std::string& ShownFrom) {
  Made = false;
  TWalkedOpen Result;
  detail::TWalkedName Walked = detail::WalkToFolder(Name, From, ShownFrom);
  if (!Walked.RefusedLink.empty() || Walked.Folder.IsOpen() || Walked.Error != ENOENT) {
    if (Failed(Walked, Result))
      return Result;
    Result.File = std::move(Walked.Folder);
  } else {
    // Missing: its parent held by the walk, and the last part made under it. A trailing slash
    // ends no file name, so the name is walked without it.
    std::string Path = Name;
    while (Path.size() > 1 && Path.back() == '/')
      Path.pop_back();
    detail::TWalkedName Parent = detail::WalkToName(Path, From, ShownFrom);
    if (Failed(Parent, Result))
      return Result;
    if (::mkdirat(Parent.Folder.Fd(), Parent.Base.c_str(), 0777) == 0)
      Made = true;
    else if (errno != EEXIST) {
      Result.Error = errno;
      return Result;
    }
    // O_NOFOLLOW: whatever took the name since is held only where it is a folder.
    Result.File = FileHandle(::openat(Parent.Folder.Fd(), Parent.Base.c_str(),
                                      O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!Result.File.IsOpen()) {
      Result.Error = errno;
      return Result;
    }
  }
  if (::fstat(Result.File.Fd(), &Result.Stat) != 0) {
    Result.Error = errno;
    Result.File.Close();
    return Result;
  }
  Result.Found = true;
  return Result;
}

} // namespace ampliva
