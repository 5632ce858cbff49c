// SPDX-License-Identifier: GPL-3.0-or-later
// Whether two outputs of one command name the same file, so that neither is
// written over the other.
#pragma once

#include <string>

namespace quorvel::tlm {

// Whether `a` and `b` ("-": standard output) are one file, whatever it is: a
// regular file, a pipe, a terminal, a socket, a device. Where both exist it
// is what fstat and stat say (the same device and inode: /dev/stdout is
// standard output's pipe when that is a pipe); else the same path once
// symbolic links (dangling ones too), "." and ".." are followed. The null
// device alone both may name: what goes there mixes with nothing.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace quorvel::tlm
