// Whether two outputs of one command name the same file, so that neither is
// written over the other.
#pragma once

#include <string>

namespace quorvel::tlm {

// Whether `a` and `b` ("-": standard output) are one regular file: the same
// device and inode where both exist, else the same path once symbolic links
// (dangling ones too), "." and ".." are followed. A device both name (such as
// /dev/null) is no conflict.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace quorvel::tlm
