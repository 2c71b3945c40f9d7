// What a replacement carries over from the file it replaces besides mode, owner and group: the
// extended attributes, the POSIX access ACL among them (stored as the attribute
// system.posix_acl_access, so copying it raw keeps every entry and the mask exact). Everything is
// read and written by descriptor, which needs no /proc. Fail-closed: an attribute that cannot be
// carried over fails the replacement, so that the successor never gives more access, nor fewer
// guards, than the file it replaces. Internal to the WaveEngine unit.
#pragma once

#include <vector>

namespace ampliva::detail {

// The attribute of a file's capabilities, which the kernel takes away when the file is written:
// it is set again once the data is written (SetCapability).
inline constexpr const char* CapabilityAttribute = "security.capability";

// Opens the regular file Name in Folder (not following a link) for the attribute calls, which an
// O_PATH descriptor does not serve: for reading, else, where the user may only write it, for
// writing (nothing is written). -1 where neither can be opened.
int OpenForAttributes(int Folder, const char* Name);

// Whether the file behind Replaced (opened by OpenForAttributes) has a POSIX access ACL.
bool HasAccessAcl(int Replaced);

// Takes away the access ACL that Successor got from its folder's default ACL, where the replaced
// file had none: the successor then has only the mode bits that are set next.
void DropAccessAcl(int Successor);

// Copies every extended attribute of Replaced to Successor. Run after the mode bits are set: an
// ACL sets the group bits to its mask, and a later fchmod would set the mask to the group bits.
// An attribute counts as carried over where the successor ends with the same value (one the
// system gave it already, such as a security label, need not be set). False where any attribute
// cannot be read or carried over. Capability receives the value of CapabilityAttribute, empty
// where the replaced file has none.
bool CopyExtendedAttributes(int Replaced, int Successor, std::vector<char>& Capability);

// Sets the capabilities that CopyExtendedAttributes found (nothing where empty) on Successor,
// after the last write. False where they cannot be set.
bool SetCapability(int Successor, const std::vector<char>& Capability);

} // namespace ampliva::detail
