// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes of heap the process holds right now, from the allocator itself:
// AddressSanitizer's when it is in use, glibc's otherwise (small blocks and
// mmap'd large ones). For bounds on memory growth, not exact accounting.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_TEST_ASAN 1
#endif
#endif

#ifdef QUORVEL_TEST_ASAN
// From the sanitizer runtime (declared here: GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace quorvel::test {

inline std::size_t LiveHeapBytes() {
#ifdef QUORVEL_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

}  // namespace quorvel::test
