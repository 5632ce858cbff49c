// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/spill_queue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "decode/time_services.h"
#include "tests/full_disk.h"
#include "tests/temp_files.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::FullDisk;
using test::ReadWholeFile;
using test::TempDir;

// Line i of a run: different lengths, so block edges fall anywhere.
std::string Line(int i) { return "point " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 37), 'x') + "\n"; }

std::string Lines(int first, int end) {
  std::string out;
  for (int i = first; i < end; ++i) out += Line(i);
  return out;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
  return out;
}

SpillQueue::Options InFolder(const fs::path& folder, std::size_t limit) {
  return SpillQueue::Options{.folder = [folder] { return folder.string(); },
                             .name_prefix = "unsent-",
                             .name_suffix = ".txt",
                             .memory_limit = limit};
}

// Sends the whole queue as a server would take it: batches from the front,
// each taken out once "accepted"; returns what was sent. `bounded`: memory
// keeps to the bound meanwhile (nothing larger than it waits).
std::string SendAll(SpillQueue& q, std::size_t batch_lines, std::size_t batch_bytes, bool bounded = true) {
  std::string sent;
  while (!q.empty()) {
    std::string batch;
    const std::size_t n = q.Front(batch_lines, batch_bytes, batch);
    EXPECT_GT(n, 0u) << q.error();
    if (n == 0) break;
    if (bounded) {
      EXPECT_LE(q.memory_bytes(), q.memory_limit()) << "the read-ahead stays within the bound";
    }
    sent += batch;
    q.Pop(n);
  }
  return sent;
}

TEST(SpillQueue, WithinItsBoundLinesWaitInMemoryAndLeaveInOrder) {
  TempDir dir;
  SpillQueue q(InFolder(dir.path(), 64 * 1024));
  for (int i = 0; i < 500; ++i) q.Push(Line(i));
  q.Push("no line end");  // one is added
  EXPECT_EQ(q.size(), 501u);
  EXPECT_FALSE(q.spilled());
  EXPECT_TRUE(FilesIn(dir.path()).empty());

  std::string batch;
  EXPECT_EQ(q.Front(10, 1 << 20, batch), 10u);
  EXPECT_EQ(batch, Lines(0, 10));
  batch.clear();
  EXPECT_EQ(q.Front(1000, Line(0).size() + 1, batch), 1u) << "the byte bound allows the first line only";
  batch.clear();
  EXPECT_EQ(q.Front(1000, 1, batch), 1u) << "a line larger than the byte bound still goes";
  q.Pop(10);
  EXPECT_EQ(SendAll(q, 7, 1000), Lines(10, 500) + "no line end\n");
  EXPECT_EQ(q.memory_bytes(), 0u);
}

// A long outage: far more than the bound waits; memory keeps to the bound,
// the rest waits on disk in order, and once everything is sent the file goes.
TEST(SpillQueue, PastItsBoundLinesWaitOnDiskAndAreSentFromThereInOrder) {
  TempDir dir;
  constexpr std::size_t kLimit = 4096;
  SpillQueue q(InFolder(dir.path(), kLimit));
  for (int i = 0; i < 3000; ++i) {
    q.Push(Line(i));
    ASSERT_LE(q.memory_bytes(), kLimit);
  }
  ASSERT_TRUE(q.spilled());
  const std::vector<fs::path> files = FilesIn(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], fs::path(q.path()));
  EXPECT_TRUE(files[0].filename().string().starts_with("unsent-")) << files[0];
  EXPECT_TRUE(files[0].filename().string().ends_with(".txt")) << files[0];
  EXPECT_EQ(q.Contents(), Lines(0, 3000));

  // The server comes back while points keep coming.
  std::string sent = SendAll(q, 50, 1500);
  for (int i = 3000; i < 3100; ++i) q.Push(Line(i));
  EXPECT_FALSE(q.spilled()) << "the file went once all of it was sent";
  EXPECT_TRUE(FilesIn(dir.path()).empty());
  sent += SendAll(q, 50, 1500);
  EXPECT_EQ(sent, Lines(0, 3100));
}

// The file is named for the second it was started in, in UTC whatever the
// machine's zone: "unsent-yyyyMMdd-HHmmss.txt".
TEST(SpillQueue, TheFileIsNamedForTheUtcSecondItWasStartedIn) {
  using namespace std::chrono;
  TempDir dir;
  const UnixMillis before = floor<seconds>(system_clock::now());
  SpillQueue q(InFolder(dir.path(), 256));
  for (int i = 0; !q.spilled() && i < 1000; ++i) q.Push(Line(i));
  const UnixMillis after = floor<seconds>(system_clock::now());
  ASSERT_TRUE(q.spilled());
  const std::string name = fs::path(q.path()).filename().string();
  ASSERT_EQ(name.size(), std::string("unsent-20261213-101500.txt").size()) << name;
  const std::string stamp = name.substr(7, 15);
  EXPECT_EQ(name, "unsent-" + stamp + ".txt");
  EXPECT_GE(stamp, TimeText(before, TimeForm::kFileStamp));
  EXPECT_LE(stamp, TimeText(after, TimeForm::kFileStamp));
}

TEST(SpillQueue, SaveLeavesExactlyTheLinesNotSentInTheFile) {
  TempDir dir;
  SpillQueue q(InFolder(dir.path(), 2048));
  for (int i = 0; i < 1000; ++i) q.Push(Line(i));
  // Part of it sent (some of the file's lines too), a batch taken but not
  // accepted, more arriving: the file keeps the rest in order.
  std::string batch;
  q.Pop(q.Front(400, 1 << 20, batch));
  batch.clear();
  ASSERT_GT(q.Front(30, 1 << 20, batch), 0u);
  for (int i = 1000; i < 1010; ++i) q.Push(Line(i));
  const std::size_t sent = 1010 - q.size();
  const SpillQueue::Saved saved = q.Save();
  EXPECT_EQ(saved.error, "");
  EXPECT_EQ(saved.lost, 0u);
  EXPECT_EQ(saved.lines, 1010 - sent);
  EXPECT_EQ(ReadWholeFile(saved.path), Lines(static_cast<int>(sent), 1010));
  EXPECT_EQ(FilesIn(dir.path()), std::vector<fs::path>{fs::path(saved.path)}) << "no temporary file stays";
  EXPECT_TRUE(q.empty());

  // Afresh: lines that stayed in memory go to a file of their own when saved.
  q.Push(Line(1));
  const SpillQueue::Saved again = q.Save();
  ASSERT_NE(again.path, saved.path) << "another run's file is never written into";
  EXPECT_EQ(ReadWholeFile(again.path), Line(1));
  EXPECT_EQ(q.Save().path, "") << "nothing waits, no file";
}

TEST(SpillQueue, ADiskThatRefusesLosesNothing) {
  TempDir dir;
  ASSERT_TRUE(test::WriteFile(dir / "a-file", std::string("x")));
  // The folder cannot be made: the lines stay in memory, past the bound.
  SpillQueue q(InFolder(dir / "a-file" / "sub", 256));
  for (int i = 0; i < 100; ++i) q.Push(Line(i));
  EXPECT_FALSE(q.spilled());
  EXPECT_NE(q.error().find("cannot write "), std::string::npos) << q.error();
  EXPECT_EQ(q.Contents(), Lines(0, 100));
  const SpillQueue::Saved saved = q.Save();
  EXPECT_EQ(saved.path, "");
  EXPECT_EQ(saved.lost, 100u);
  EXPECT_NE(saved.error.find(std::strerror(ENOTDIR)), std::string::npos) << saved.error;
  EXPECT_EQ(SendAll(q, 9, 1 << 20, false), Lines(0, 100)) << "still there to be sent";
}

// A disk that fills up part way: the lines it refused wait in memory after
// the file's, the file never ends inside a line (nor inside a batch pushed
// together), and once the disk takes lines again they follow in order.
TEST(SpillQueue, LinesTheFullDiskRefusedFollowTheFilesLines) {
  for (const bool together : {false, true}) {
    SCOPED_TRACE(together ? "pushed together" : "pushed one by one");
    TempDir dir;
    SpillQueue q(InFolder(dir.path(), 512));
    const auto push = [&q, together](int first, int end) {
      if (together) {
        q.PushLines(Lines(first, end), static_cast<std::size_t>(end - first));
      } else {
        for (int i = first; i < end; ++i) q.Push(Line(i));
      }
    };
    push(0, 100);
    ASSERT_TRUE(q.spilled());
    const std::uintmax_t size = fs::file_size(q.path());

    std::string error, on_disk;
    {
      const FullDisk full(size + 100);  // room for a few more lines, the last one cut
      ASSERT_TRUE(full.set());
      push(100, 150);
      error = q.error();
      on_disk = ReadWholeFile(q.path());
    }
    EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
    EXPECT_TRUE(on_disk.ends_with("\n"));
    EXPECT_LE(on_disk.size(), size + 100);
    if (together) {
      EXPECT_EQ(on_disk, Lines(0, 100)) << "a batch is written whole or not at all";
    }
    EXPECT_GT(q.memory_bytes(), 0u);
    EXPECT_EQ(q.size(), 150u);
    push(150, 152);  // the disk takes lines again
    EXPECT_EQ(ReadWholeFile(q.path()), Lines(0, 152));
    EXPECT_EQ(SendAll(q, 13, 700), Lines(0, 152));
  }
}

TEST(SpillQueue, KeepOnDiskPutsEveryLineInTheFile) {
  TempDir dir;
  SpillQueue q(InFolder(dir.path(), 1 << 20));
  for (int i = 0; i < 10; ++i) q.Push(Line(i));
  q.KeepOnDisk();
  EXPECT_TRUE(q.spilled());
  EXPECT_EQ(q.memory_bytes(), 0u);
  for (int i = 10; i < 20; ++i) q.Push(Line(i));
  EXPECT_EQ(q.memory_bytes(), 0u);
  EXPECT_EQ(ReadWholeFile(q.path()), Lines(0, 20));
  const SpillQueue::Saved saved = q.Save();
  EXPECT_EQ(saved.lines, 20u);
  EXPECT_EQ(ReadWholeFile(saved.path), Lines(0, 20));
}

TEST(SpillQueue, LinesLongerThanAReadAreReadBackWhole) {
  TempDir dir;
  SpillQueue q(InFolder(dir.path(), 1024));
  const std::string big = std::string(700 * 1024, 'b') + "\n";
  q.Push(Line(0));
  q.Push(big);
  q.Push(Line(1));
  ASSERT_TRUE(q.spilled());
  EXPECT_EQ(SendAll(q, 2, 100, false), Line(0) + big + Line(1));
}

// Lines pushed together (an arrival's frames) wait exactly as if pushed one
// by one: in memory, across the bound part way through a batch, in the file.
TEST(SpillQueue, LinesPushedTogetherWaitAsIfPushedOneByOne) {
  struct Case {
    const char* what;
    std::size_t limit;
    bool on_disk;
    bool spilled;
  };
  for (const Case& c : {Case{"all in memory", 1 << 20, false, false},
                        Case{"across the bound", 2048, false, true},
                        Case{"kept on disk", 1 << 20, true, true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    SpillQueue q(InFolder(dir.path(), c.limit));
    if (c.on_disk) q.KeepOnDisk();
    int next = 0;
    for (const int batch : {1, 7, 40, 3, 90, 1}) {
      q.PushLines(Lines(next, next + batch), static_cast<std::size_t>(batch));
      next += batch;
    }
    EXPECT_EQ(q.size(), static_cast<std::size_t>(next));
    EXPECT_EQ(q.spilled(), c.spilled);
    EXPECT_LE(q.memory_bytes(), c.limit);
    EXPECT_EQ(q.Contents(), Lines(0, next));
    // Kept on disk, the read-ahead still takes one line at a time.
    std::string sent = SendAll(q, 11, 1 << 20, !c.on_disk);
    q.PushLines(Lines(next, next + 5), 5);
    sent += SendAll(q, 2, 1 << 20, !c.on_disk);
    EXPECT_EQ(sent, Lines(0, next + 5));
  }
}

}  // namespace
}  // namespace quorvel
