// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/file_source.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

#include <string>
#include <thread>
#include <vector>

#include "decode/csv_format.h"
#include "decode/session.h"
#include "decode/time_services.h"
#include "input/recording.h"
#include "tests/input/recording_fixtures.h"
#include "tests/temp_files.h"

namespace quorvel {
namespace {

using test::AsBytes;
using test::TempDir;
using test::TestBlocks;

struct Read {
  RecordingOutcome outcome;
  std::string csv;
};

Read ReadFrom(ByteSource& source, const std::string& path) {
  const FixedClock clock(UnixMillis{});
  TelemetrySession session(clock);
  PduLength length;
  Read r;
  r.outcome = ReadRecording(source, ReadOptions{.opened_by = OpenedBy::kName, .path = path}, length,
                            [&session](ByteView b, ReceiveMillis ms) { return session.Ingest(b, ms); });
  r.csv = CsvText(session.store(), BuiltInDefinition(), '.');
  return r;
}

// Writes `bytes` into a FIFO at `path` from a thread of its own, in pieces,
// as a program at the other end of a pipe would.
std::thread FeedFifo(const std::string& path, const std::string& bytes) {
  return std::thread([path, bytes] {
    // A reader that stops early makes a write fail here, not the test die.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 10000));
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    close(fd);
  });
}

// Every kind of recording reads from a pipe exactly as from a file, the
// hex-dump logs too, whose line ends are decided by reading ahead and going
// back to the start.
TEST(FileSource, ReadsEveryKindFromAPipeAsFromAFile) {
  const std::vector<Bytes> blocks = TestBlocks(300, 120);  // about 1 MB as a log: several slices
  std::string crlf_log;
  for (const Bytes& b : blocks) crlf_log += test::OldStylePacket(b, "\r\n");
  const Bytes kiss = test::KissRecording(blocks);
  struct Case {
    const char* name;
    std::string bytes;
    RecordingKind kind;
  };
  const std::vector<Case> cases = {
      {"LF log", test::MixedStyleLog(blocks), RecordingKind::kHexDumpLog},
      {"CR LF log", crlf_log, RecordingKind::kHexDumpLog},
      {"frame list", test::FrameList(blocks, InstantOfStamp(1714558502000)), RecordingKind::kFrameList},
      {"KISS", std::string(kiss.begin(), kiss.end()), RecordingKind::kKiss},
  };
  for (const Case& c : cases) {
    MemorySource memory(AsBytes(c.bytes));
    const Read expected = ReadFrom(memory, "pass");
    ASSERT_EQ(expected.outcome.kind, c.kind) << c.name;
    ASSERT_EQ(expected.outcome.records, 4 * blocks.size()) << c.name;

    TempDir dir;
    const std::string fifo = (dir / "pass").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer = FeedFifo(fifo, c.bytes);
    FileSource source;
    ASSERT_TRUE(source.Open(fifo)) << source.error();
    const Read got = ReadFrom(source, fifo);
    writer.join();
    EXPECT_EQ(got.outcome.end, RecordingOutcome::End::kComplete) << c.name << ": " << got.outcome.read_error;
    EXPECT_EQ(got.outcome.kind, c.kind) << c.name;
    EXPECT_EQ(got.csv, expected.csv) << c.name;
    EXPECT_EQ(source.size(), 0u) << "a pipe has no size to tell";
  }
}

TEST(FileSource, APipeGoesBackToItsStartOnlyOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "abcdef", 6), 6);
  close(fds[1]);
  FileSource source;
  ASSERT_TRUE(source.Open("/dev/fd/" + std::to_string(fds[0])));
  close(fds[0]);
  std::uint8_t buffer[4];
  ASSERT_EQ(source.Read(buffer, 4), std::optional<std::size_t>(4));
  ASSERT_TRUE(source.Rewind()) << source.error();
  std::uint8_t all[16];
  ASSERT_EQ(source.Read(all, sizeof all), std::optional<std::size_t>(6));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(all), 6), "abcdef");
  EXPECT_FALSE(source.Rewind());
  EXPECT_EQ(source.error(), std::strerror(ESPIPE));
}

}  // namespace
}  // namespace quorvel
