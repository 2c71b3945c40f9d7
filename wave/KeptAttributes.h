// What a replacement carries over from the file it replaces besides mode, owner and group: the
// extended attributes, the POSIX access ACL among them (stored as the attribute
// system.posix_acl_access, so copying it raw keeps every entry and the mask exact). Internal to
// the WaveEngine unit.
#pragma once

namespace ampliva::detail {

// Whether the file behind Replaced (any descriptor, O_PATH too) has a POSIX access ACL.
bool HasAccessAcl(int Replaced);

// Takes away the access ACL that Successor got from its folder's default ACL, where the replaced
// file had none: the successor then has only the mode bits that are set next.
void DropAccessAcl(int Successor);

// Copies every extended attribute of Replaced to Successor. Run after the mode bits are set: an
// ACL sets the group bits to its mask, and a later fchmod would set the mask to the group bits.
// An attribute that cannot be read or set is left out (a security.* one the user may not set, as
// cp -a does), except the access ACL: returns false where it could not be copied, so that the
// successor never gives more access than the file it replaces.
bool CopyExtendedAttributes(int Replaced, int Successor);

} // namespace ampliva::detail
