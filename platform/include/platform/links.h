// Symbolic links another user may have planted.
//
// A link is followed only where the kernel's own protection of links (fs.protected_symlinks)
// would follow it: outside a directory that is both world-writable and sticky, or when the link
// belongs to this process's user or to the directory's owner. Everything the door opens by a
// name in a shared directory (the drop files, EXITINFO.BBS, ZMERROR.DAT, the trace, the
// console's socket) goes through this rule, whether or not the kernel enforces it, so a link
// another user put in a world-writable drop directory never leads the door to a file of its own
// user.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform::links {

// True when every link the name leads through (its directories' as well as its last
// component's, and each link they lead to in turn) is one the rule lets this process follow.
// False, with errno EACCES (as the kernel's refusal gives), when one is not; also when the
// links go round (ELOOP).
bool may_follow(const std::string& path);

// open(2) with the rule applied to every link in the name: a name through a link the rule does
// not let this process follow is refused with EACCES, as the kernel refuses it, and not opened.
int open_file(const std::string& path, int flags, mode_t mode = 0);

}  // namespace platform::links
