// The extended attributes and ACL that a replacement keeps (KeptAttributes.h).
#include "output/KeptAttributes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ampliva::detail {

namespace {

constexpr const char* AccessAcl = "system.posix_acl_access";

// The whole answer of a size-probing call: Call(Buffer, Size) returns the length, or -1.
template <typename TCall> bool ReadWhole(std::vector<char>& Out, TCall Call) {
  for (int Try = 0; Try < 8; ++Try) {
    const ssize_t Size = Call(nullptr, 0);
    if (Size < 0)
      return false;
    Out.resize(static_cast<std::size_t>(Size));
    const ssize_t Got = Call(Out.data(), Out.size());
    if (Got >= 0) {
      Out.resize(static_cast<std::size_t>(Got));
      return true;
    }
    if (errno != ERANGE) // grown between the two calls: ask again
      return false;
  }
  return false;
}

bool ReadAttribute(int Fd, const char* Name, std::vector<char>& Value) {
  return ReadWhole(
      Value, [&](char* Buffer, std::size_t Size) { return ::fgetxattr(Fd, Name, Buffer, Size); });
}

// Whether Fd's attribute Name holds exactly Value.
bool Holds(int Fd, const char* Name, const std::vector<char>& Value) {
  std::vector<char> Now;
  return ReadAttribute(Fd, Name, Now) && Now == Value;
}

} // namespace

int OpenForAttributes(int Folder, const char* Name) {
  constexpr int Common = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  int Fd = ::openat(Folder, Name, O_RDONLY | Common);
  if (Fd < 0 && errno == EACCES)
    Fd = ::openat(Folder, Name, O_WRONLY | Common);
  struct stat St;
  if (Fd >= 0 && (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode))) {
    ::close(Fd);
    return -1;
  }
  return Fd;
}

bool HasAccessAcl(int Replaced) {
  return ::fgetxattr(Replaced, AccessAcl, nullptr, 0) >= 0;
}

void DropAccessAcl(int Successor) {
  (void)::fremovexattr(Successor, AccessAcl);
}

bool CopyExtendedAttributes(int Replaced, int Successor, std::vector<char>& Capability) {
  Capability.clear();
  std::vector<char> Names;
  if (!ReadWhole(Names, [&](char* Buffer, std::size_t Size) {
        return ::flistxattr(Replaced, Buffer, Size);
      }))
    return errno == ENOTSUP; // a file system without them: nothing to carry over
  std::vector<char> Value;
  for (std::size_t At = 0; At < Names.size(); At += std::strlen(Names.data() + At) + 1) {
    const char* Name = Names.data() + At;
    if (!ReadAttribute(Replaced, Name, Value))
      return false;
    if (std::strcmp(Name, CapabilityAttribute) == 0)
      Capability = Value;
    if (!Holds(Successor, Name, Value) &&
        ::fsetxattr(Successor, Name, Value.data(), Value.size(), 0) != 0)
      return false;
  }
  return true;
}

bool SetCapability(int Successor, const std::vector<char>& Capability) {
  return Capability.empty() ||
         ::fsetxattr(Successor, CapabilityAttribute, Capability.data(), Capability.size(), 0) == 0;
}

} // namespace ampliva::detail
