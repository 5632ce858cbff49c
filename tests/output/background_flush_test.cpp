// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/background_flush.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/temp_files.h"

namespace quorvel {
namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Every file handed over is flushed and closed; only a descriptor the disk
// cannot take is told, by its path. A pipe cannot be flushed and is not an error.
TEST(BackgroundFlush, ClosesEveryFileAndTellsOnlyWhatTheDiskRefused) {
  test::TempDir dir;
  std::vector<std::string> told;
  std::vector<int> kept;
  {
    BackgroundFlush flush([&told](const std::string& why) { told.push_back(why); });
    for (int i = 0; i < 3; ++i) {
      const std::string path = (dir / ("f" + std::to_string(i))).string();
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, "x\n", 2), 2);
      flush.FlushAndClose(fd, path);
      kept.push_back(fd);
    }
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    flush.FlushAndClose(pipe_ends[1], "a pipe");
    close(pipe_ends[0]);
    flush.FlushAndClose(987654, "/nowhere/file");  // no such descriptor
    flush.Wait();
    for (const int fd : kept) EXPECT_FALSE(IsOpen(fd)) << fd;
    EXPECT_FALSE(IsOpen(pipe_ends[1]));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::string("cannot write /nowhere/file: ") + std::strerror(EBADF));

    // Going away waits for the files still handed over.
    const std::string path = (dir / "last").string();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    flush.FlushAndClose(fd, path);
    kept = {fd};
  }
  EXPECT_FALSE(IsOpen(kept[0]));
  EXPECT_EQ(told.size(), 1u);
}

}  // namespace
}  // namespace quorvel
