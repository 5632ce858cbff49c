#include "input/file_source.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace quorvel {

bool FileSource::Open(const std::string& path) {
  file_.reset(std::fopen(path.c_str(), "rb"));
  if (!file_) {
    error_ = std::strerror(errno);
    return false;
  }
  return true;
}

std::uint64_t FileSource::size() const {
  struct stat st {};
  if (!file_ || fstat(fileno(file_.get()), &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::size_t> FileSource::Read(std::uint8_t* buffer, std::size_t size) {
  const std::size_t n = std::fread(buffer, 1, size, file_.get());
  if (n < size && std::ferror(file_.get())) {
    error_ = std::strerror(errno);
    return std::nullopt;
  }
  return n;
}

bool FileSource::Rewind() {
  if (std::fseek(file_.get(), 0, SEEK_SET) != 0) {
    error_ = std::strerror(errno);
    return false;
  }
  std::clearerr(file_.get());
  return true;
}

}  // namespace quorvel
