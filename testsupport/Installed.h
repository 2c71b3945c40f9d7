// Whether a tool of the field (sox, ffmpeg) is installed: a test that needs one skips, with the
// reason, where it is missing, as the packaging checks do.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace ampliva::test {

// An executable file of that name in a folder of PATH.
inline bool Installed(std::string_view Tool) {
  const char* Path = std::getenv("PATH");
  std::string_view Rest = Path ? Path : "";
  while (!Rest.empty()) {
    const std::size_t Colon = Rest.find(':');
    const std::string_view Folder = Rest.substr(0, Colon);
    const std::string File = std::string(Folder.empty() ? "." : Folder) + "/" + std::string(Tool);
    if (::access(File.c_str(), X_OK) == 0)
      return true;
    Rest = Colon == std::string_view::npos ? std::string_view() : Rest.substr(Colon + 1);
  }
  return false;
}

// The skip's reason: what is missing and how to have it.
inline std::string NotInstalled(std::string_view Tool, std::string_view Package) {
  return std::string(Tool) + " not installed (package " + std::string(Package) +
         "); bash scripts/setup.sh test installs it";
}

} // namespace ampliva::test
