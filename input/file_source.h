// A recording on disk as a ByteSource, through the C library (no Qt), for the
// command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "input/recording.h"

namespace quorvel {

class FileSource final : public ByteSource {
 public:
  // Opens path for reading; false with the reason in error() when it cannot.
  bool Open(const std::string& path);
  // The file's size in bytes, 0 when it cannot be told.
  std::uint64_t size() const;

  std::optional<std::size_t> Read(std::uint8_t* buffer, std::size_t size) override;
  bool Rewind() override;
  std::string error() const override { return error_; }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::string error_;
};

}  // namespace quorvel
