#include "tools/tlm/recording.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace quorvel::tlm {

namespace {

constexpr std::size_t kChunkSize = 256 * 1024;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void ThrowInput(const std::string& path, const char* what, int error) {
  throw InputError("cannot " + std::string(what) + " " + path + ": " + std::strerror(error));
}

File OpenForReading(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) ThrowInput(path, "open", errno);
  return f;
}

std::uint64_t FileSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(f);
  std::rewind(f);
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// Reads the next chunk into buffer; returns its size, 0 at the end.
std::size_t ReadChunk(std::FILE* f, std::vector<std::uint8_t>& buffer, const std::string& path) {
  const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
  if (n < buffer.size() && std::ferror(f)) ThrowInput(path, "read", errno);
  return n;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string Counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

RecordingKind KindByContent(ByteView head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  if (text.find("pdu_length") != std::string_view::npos ||
      text.find("pdu length") != std::string_view::npos) {
    return RecordingKind::HexDumpLog;
  }
  if (text.find(static_cast<char>(kFend)) != std::string_view::npos) return RecordingKind::Kiss;
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') return RecordingKind::Kiss;
  }
  return RecordingKind::HexDumpLog;
}

std::vector<std::string> RecordingReport::Warnings(RecordCheck records_check) const {
  std::vector<std::string> out;
  if (kind == RecordingKind::Kiss) {
    if (kiss.frames == 0 && kiss.oversize_frames == 0) out.push_back(path + ": no KISS frame found");
    if (kiss.oversize_frames > 0) {
      out.push_back(path + ": " + Counted(kiss.oversize_frames, "frame", "frames") + " over " +
                    std::to_string(KissDeframer::kMaxRawFrame) + " bytes discarded");
    }
    if (kiss.ended_inside_frame) out.push_back(path + ": the file ends inside a frame");
  } else {
    if (log.packets_decoded == 0 && log.packets_skipped == 0) out.push_back(path + ": no packet found");
    if (log.packets_skipped > 0) {
      std::string reasons;
      const auto add = [&reasons](std::size_t n, const char* why) {
        if (n == 0) return;
        if (!reasons.empty()) reasons += ", ";
        reasons += std::to_string(n) + " " + why;
      };
      add(log.skipped_wrong_length, "with a length other than 600");
      add(log.skipped_incomplete, "with missing bytes");
      add(log.skipped_printing_disabled, "not printed");
      add(log.skipped_unclosed, "not closed");
      out.push_back(path + ": " + Counted(log.packets_skipped, "packet", "packets") + " skipped (" + reasons +
                    ")");
    }
  }
  if (records_check == RecordCheck::kWarnWithoutRecords && records() == 0) {
    out.push_back(path + ": no telemetry record found");
  }
  return out;
}

void CheckReadable(const std::string& path) { OpenForReading(path); }

RecordingReport ReadRecording(const std::string& path, const BlockIngest& ingest, PduLength& length,
                              ProgressLine& progress) {
  RecordingReport report;
  report.path = path;
  File f = OpenForReading(path);
  const std::uint64_t total = FileSize(f.get());
  std::vector<std::uint8_t> buffer(kChunkSize);

  std::size_t n = ReadChunk(f.get(), buffer, path);
  if (EndsWithNoCase(path, ".kss")) {
    report.kind = RecordingKind::Kiss;
  } else if (EndsWithNoCase(path, ".txt")) {
    report.kind = RecordingKind::HexDumpLog;
  } else {
    report.kind = KindByContent(ByteView(buffer.data(), n));
  }

  progress.Start(path, total);
  std::uint64_t done = 0;
  if (report.kind == RecordingKind::Kiss) {
    KissFileReader reader(ingest, KissFileReader::Options{.keep_frame_lengths = false});
    while (n > 0) {
      reader.Feed(ByteView(buffer.data(), n));
      done += n;
      progress.Update(done, reader.progress().records);
      n = ReadChunk(f.get(), buffer, path);
    }
    report.kiss = reader.Finish();
  } else {
    // The line ends are decided by the whole log, so look through it once first.
    CrLfDetector detector;
    while (n > 0 && !detector.found()) {
      detector.Feed(ByteView(buffer.data(), n));
      n = ReadChunk(f.get(), buffer, path);
    }
    if (std::fseek(f.get(), 0, SEEK_SET) != 0) ThrowInput(path, "read", errno);
    PduLogReader reader(ingest, length, detector.line_end());
    while ((n = ReadChunk(f.get(), buffer, path)) > 0) {
      reader.Feed(ByteView(buffer.data(), n));
      done += n;
      progress.Update(done, reader.progress().records);
    }
    report.log = reader.Finish();
  }
  progress.Finish();
  return report;
}

}  // namespace quorvel::tlm
