// SPDX-License-Identifier: GPL-3.0-or-later
// Things in a folder that are named like files but are none: a FIFO nobody
// writes to (opening it waits for a writer for ever), a socket, a device and
// a folder. Every reader of a file the operator names must pass them over
// without hanging, so the tests run such readers under a time limit.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::test {

struct SpecialFile {
  std::string name;  // as made in the folder, with the extension asked for
  std::string kind;  // what the programs call it: "a FIFO", ...
};

// Makes "fifo", "socket", "device" (a link to /dev/null) and "folder", each
// with `extension`, in `folder`; the ones made.
inline std::vector<SpecialFile> MakeSpecialFiles(const std::filesystem::path& folder,
                                                 const std::string& extension) {
  std::vector<SpecialFile> made;
  const auto path = [&](const char* stem) { return folder / (stem + extension); };
  if (mkfifo(path("fifo").c_str(), 0644) == 0) made.push_back({"fifo" + extension, "a FIFO"});
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = path("socket").string();
  if (s >= 0 && socket_path.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    // The socket's name stays in the folder when the socket closes.
    if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      made.push_back({"socket" + extension, "a socket"});
  }
  if (s >= 0) close(s);
  std::error_code ec;
  std::filesystem::create_symlink("/dev/null", path("device"), ec);
  if (!ec) made.push_back({"device" + extension, "a device"});
  if (std::filesystem::create_directory(path("folder"), ec)) made.push_back({"folder" + extension, "a folder"});
  return made;
}

// Runs `work` on a thread of its own and waits for it at most `limit`:
// nothing when it did not end in time. A call that hangs is left behind
// (the test then fails, and its process ends with it still waiting).
template <class T>
std::optional<T> Within(std::chrono::milliseconds limit, std::function<T()> work) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<T> result;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, work = std::move(work)] {
    T result = work();
    const std::lock_guard lock(shared->mutex);
    shared->result = std::move(result);
    shared->done.notify_all();
  }).detach();
  std::unique_lock lock(shared->mutex);
  shared->done.wait_for(lock, limit, [&] { return shared->result.has_value(); });
  return shared->result;
}

}  // namespace quorvel::test
