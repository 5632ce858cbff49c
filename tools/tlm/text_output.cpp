// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/text_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quorvel::tlm {

TextOutput::TextOutput(const std::string& path) {
  if (path.empty() || path == "-") {
    file_ = stdout;
    return;
  }
  path_ = path;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device, a pipe or a link: write straight into it. Renaming a new
    // file over it would replace the thing itself (think of /dev/null).
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) Fail(errno);
    direct_ = true;
    return;
  }
  std::vector<char> name(path.begin(), path.end());
  const char suffix[] = ".partial-XXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);  // with the terminating NUL
  const int fd = mkstemp(name.data());
  if (fd < 0) Fail(errno);
  temp_path_ = name.data();
  // mkstemp makes the file private; give it the permissions a new file gets.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, static_cast<mode_t>(0666 & ~mask));
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    close(fd);
    Fail(error);
  }
}

TextOutput::~TextOutput() {
  if (path_.empty() || committed_) return;
  if (file_ != nullptr) std::fclose(file_);
  if (!direct_ && !temp_path_.empty()) std::remove(temp_path_.c_str());
}

void TextOutput::Write(std::string_view text) {
  if (text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) Fail(errno);
}

void TextOutput::Commit() {
  if (std::fflush(file_) != 0) Fail(errno);
  if (path_.empty()) {
    if (std::ferror(file_)) Fail(EIO);
    committed_ = true;
    return;
  }
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) Fail(errno);
  if (direct_) {
    committed_ = true;
    return;
  }
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) Fail(errno);
  committed_ = true;
}

void TextOutput::Fail(int error) {
  const std::string name = path_.empty() ? std::string("standard output") : path_;
  throw std::runtime_error("cannot write " + name + ": " + std::strerror(error));
}

}  // namespace quorvel::tlm
