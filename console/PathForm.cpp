#include "Driver.h"

namespace ampliva {

std::string AbsolutePath(std::string_view Path, std::string_view CurrentDir) {
  std::string Joined;
  if (Path.empty() || Path.front() != '/') {
    Joined = CurrentDir;
    Joined += '/';
  }
  Joined += Path;

  std::vector<std::string_view> Segments;
  std::string_view Rest = Joined;
  while (!Rest.empty()) {
    const std::size_t Slash = Rest.find('/');
    const std::string_view Segment = Rest.substr(0, Slash);
    Rest = Slash == std::string_view::npos ? std::string_view{} : Rest.substr(Slash + 1);
    if (Segment.empty() || Segment == ".")
      continue;
    if (Segment == "..") {
      if (!Segments.empty())
        Segments.pop_back();
      continue;
    }
    Segments.push_back(Segment);
  }
  std::string Result;
  for (const std::string_view Segment : Segments) {
    Result += '/';
    Result += Segment;
  }
  return Result.empty() ? "/" : Result;
}

} // namespace ampliva
