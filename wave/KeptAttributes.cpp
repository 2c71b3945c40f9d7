// The extended attributes and ACL that a replacement keeps (KeptAttributes.h).
#include "KeptAttributes.h"

#include <cerrno>
#include <string>
#include <sys/xattr.h>
#include <vector>

namespace ampliva::detail {

namespace {

constexpr const char* AccessAcl = "system.posix_acl_access";

// The path through which a descriptor's file is read by the path calls: an O_PATH descriptor
// serves the f*xattr calls not at all.
std::string ProcPath(int Fd) {
  return "/proc/self/fd/" + std::to_string(Fd);
}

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

} // namespace

bool HasAccessAcl(int Replaced) {
  return ::getxattr(ProcPath(Replaced).c_str(), AccessAcl, nullptr, 0) >= 0;
}

void DropAccessAcl(int Successor) {
  (void)::fremovexattr(Successor, AccessAcl);
}

bool CopyExtendedAttributes(int Replaced, int Successor) {
  const std::string From = ProcPath(Replaced);
  std::vector<char> Names;
  if (!ReadWhole(Names, [&](char* Buffer, std::size_t Size) {
        return ::listxattr(From.c_str(), Buffer, Size);
      }))
    return errno == ENOTSUP || !HasAccessAcl(Replaced); // a file system without them
  bool AclKept = true;
  std::vector<char> Value;
  for (std::size_t At = 0; At < Names.size(); At += std::string(Names.data() + At).size() + 1) {
    const char* Name = Names.data() + At;
    const bool Acl = std::string(Name) == AccessAcl;
    const bool Copied = ReadWhole(Value,
                                  [&](char* Buffer, std::size_t Size) {
                                    return ::getxattr(From.c_str(), Name, Buffer, Size);
                                  }) &&
                        ::fsetxattr(Successor, Name, Value.data(), Value.size(), 0) == 0;
    if (Acl && !Copied)
      AclKept = false;
  }
  return AclKept;
}

} // namespace ampliva::detail
