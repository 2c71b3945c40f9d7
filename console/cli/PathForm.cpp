// The form in which messages name a path (PathForm.h).
#include "cli/PathForm.h"

#include "WaveErrors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ampliva {

namespace {

std::string Joined(const std::vector<std::string>& Segments) {
  std::string Result;
  for (const std::string& Segment : Segments) {
    Result += '/';
    Result += Segment;
  }
  return Result.empty() ? "/" : Result;
}

// Whether the path named by Segments is, or passes through, a symbolic link.
bool PassesThroughLink(const std::vector<std::string>& Segments) {
  std::string Prefix;
  for (const std::string& Segment : Segments) {
    Prefix += '/';
    Prefix += Segment;
    struct stat St {};
    if (::lstat(Prefix.c_str(), &St) != 0)
      return false; // nothing further exists to be a link
    if (S_ISLNK(St.st_mode))
      return true;
  }
  return false;
}

std::vector<std::string> SegmentsOf(std::string_view Path) {
  std::vector<std::string> Segments;
  while (!Path.empty()) {
    const std::size_t Slash = Path.find('/');
    const std::string_view Segment = Path.substr(0, Slash);
    Path = Slash == std::string_view::npos ? std::string_view{} : Path.substr(Slash + 1);
    if (!Segment.empty())
      Segments.emplace_back(Segment);
  }
  return Segments;
}

} // namespace

// The path as messages show it, never a path that a file is opened by. ".." is taken as text (the
// parent of the name before it) except after a symbolic link, where the system takes the parent
// of the link's target: there the path before it is resolved as the system resolves it, so that
// the messages name the file that the shell and every other program mean. Where that path cannot
// be resolved, ".." stays in the shown path.
std::string AbsolutePath(std::string_view Path, std::string_view CurrentDir) {
  std::string Whole;
  if (Path.empty() || Path.front() != '/') {
    Whole = CurrentDir;
    Whole += '/';
  }
  Whole += Path;

  std::vector<std::string> Segments;
  bool Unresolved = false; // a ".." kept: the rest is left to the system
  for (std::string& Segment : SegmentsOf(Whole)) {
    if (Segment == ".")
      continue;
    if (Segment == ".." && !Unresolved) {
      if (Segments.empty())
        continue;
      if (!PassesThroughLink(Segments)) {
        Segments.pop_back();
        continue;
      }
      char Real[PATH_MAX];
      if (::realpath(Joined(Segments).c_str(), Real) != nullptr) {
        Segments = SegmentsOf(Real);
        if (!Segments.empty())
          Segments.pop_back();
        continue;
      }
      Unresolved = true;
    }
    Segments.push_back(std::move(Segment));
  }
  return Joined(Segments);
}

std::string CurrentDirectory() {
  std::string Buffer(4096, '\0');
  while (::getcwd(Buffer.data(), Buffer.size()) == nullptr) {
    if (errno != ERANGE)
      throw EInOutError("Cannot determine the current directory.");
    Buffer.resize(Buffer.size() * 2);
  }
  Buffer.resize(Buffer.find('\0'));
  return Buffer;
}

} // namespace ampliva
