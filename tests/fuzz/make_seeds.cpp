// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-fuzz-seeds DIR: writes the seed corpus of every fuzz target into
// DIR/<target>/, built from the same fixtures as the reader tests: recordings
// of blocks from the block builder, hex-dump logs in both printers' styles,
// and conf.ini files. Each KISS seed carries eight trailing bytes that choose
// how the fuzz target slices it.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "decode/block_builder.h"
#include "decode/definition.h"
#include "decode/definition_file.h"
#include "input/kiss.h"
#include "tests/input/recording_fixtures.h"

namespace {

namespace fs = std::filesystem;
using quorvel::Bytes;
using namespace quorvel::test;

// The stream followed by the eight bytes that choose the slicing (mode in the
// low two bits: whole, single bytes, small slices, large slices).
Bytes WithSlicing(Bytes stream, std::uint64_t seed) {
  for (int i = 0; i < 8; ++i) stream.push_back(static_cast<std::uint8_t>(seed >> (8 * i)));
  return stream;
}

// A block whose frames are not all housekeeping, and one whose frames are
// short, as a radio TNC passes them with an AX.25 header in front.
Bytes MixedApidBlock() {
  std::array<quorvel::FrameFields, 4> frames;
  const std::uint8_t apids[4] = {1, 2, 30, 31};
  for (int f = 0; f < 4; ++f) {
    frames[f].apid = apids[f];
    frames[f].mc = static_cast<std::uint8_t>(10 + f);
    frames[f].vc = static_cast<std::uint8_t>(20 + f);
  }
  return quorvel::BuildBlock(frames);
}

Bytes TncBlock() {
  Bytes block(16, 0x86);  // AX.25 header bytes
  for (int f = 0; f < 4; ++f) {
    quorvel::FrameFields fields;
    fields.apid = f == 0 ? 0 : 3;
    fields.length = 140;
    const Bytes frame = quorvel::BuildFrame(fields);
    block.insert(block.end(), frame.begin(), frame.end());
  }
  block.resize(quorvel::kBlockSize, 0);
  return block;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvel-fuzz-seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  for (const char* target : {"kiss_deframer", "kiss_file_reader", "pdu_log_reader", "configuration",
                             "decode_block", "definition_file"})
    fs::create_directories(root / target);

  const std::vector<Bytes> blocks = TestBlocks(1, 3);
  const Bytes recording = KissRecording(blocks);
  Bytes shared_fends;  // frames sharing one FEND, noise first, doubled FENDs
  shared_fends = {0x55, 0xAA, 0xDB, 0xDC};
  for (const Bytes& b : blocks) {
    const Bytes f = quorvel::KissEncode(b);
    shared_fends.insert(shared_fends.end(), f.begin(), f.end() - 1);
  }
  shared_fends.push_back(quorvel::kFend);
  shared_fends.push_back(quorvel::kFend);
  const Bytes truncated(recording.begin(),
                        recording.begin() + static_cast<std::ptrdiff_t>(recording.size() - 250));
  Bytes nine = blocks[0];
  nine[0] = 9;
  const Bytes short_frame = quorvel::KissEncode(Bytes(blocks[1].begin(), blocks[1].begin() + 300));
  Bytes oversize = quorvel::KissEncode(Bytes(5000, 0xDB));
  oversize.insert(oversize.end(), recording.begin(),
                  recording.begin() + static_cast<std::ptrdiff_t>(recording.size() / 3));
  const Bytes escapes = quorvel::KissEncode(Bytes{0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0, 0xDB}, 0x10);

  const std::vector<std::pair<const char*, Bytes>> kiss = {
      {"recording", recording},
      {"shared_fends", shared_fends},
      {"truncated", truncated},
      {"block_nine", Join(quorvel::KissEncode(nine), quorvel::KissEncode(blocks[2]))},
      {"short_frame", Join(short_frame, quorvel::KissEncode(TncBlock()))},
      {"oversize", oversize},
      {"escapes", escapes},
  };
  bool ok = true;
  std::uint64_t mode = 0;
  for (const auto& [name, stream] : kiss) {
    for (int m = 0; m < 4; ++m, ++mode) {
      const Bytes seed = WithSlicing(stream, (mode << 2) | static_cast<std::uint64_t>(m));
      ok &= WriteFile(root / "kiss_deframer" / (std::string(name) + "_" + std::to_string(m)), seed);
      if (m == 2 || m == 3)
        ok &= WriteFile(root / "kiss_file_reader" / (std::string(name) + "_" + std::to_string(m)), seed);
    }
  }

  const std::string one_old = OldStylePacket(blocks[0], "\r\n");
  std::string missing_line = NewStylePacket(blocks[1], "\n");
  const std::size_t line_at = missing_line.find("0010:");
  missing_line.erase(line_at, missing_line.find('\n', line_at) + 1 - line_at);
  const std::vector<std::pair<const char*, std::string>> logs = {
      {"old_crlf", one_old + OldStylePacket(blocks[1], "\r\n")},
      {"old_lf", OldStylePacket(blocks[2], "\n")},
      {"new_lf", NewStylePacket(blocks[0], "\n") + NewStylePacket(blocks[1], "\n", true)},
      {"new_crlf_mixed", NewStylePacket(blocks[2], "\r\n") + "stray\nline\r\n" + one_old},
      {"missing_line", missing_line},
      {"wrong_length", "pdu_length = 599\r\n0000: 1a cf fc 1d\r\n" + std::string(33, '*') + "\r\n"},
  };
  for (const auto& [name, text] : logs) {
    const Bytes bytes(text.begin(), text.end());
    for (int m = 0; m < 4; ++m) {
      ok &= WriteFile(root / "pdu_log_reader" / (std::string(name) + "_" + std::to_string(m)),
                      WithSlicing(bytes, static_cast<std::uint64_t>(m) * 0x100000001ull));
    }
  }

  const std::vector<std::pair<const char*, std::string>> configs = {
      {"full",
       "# ground station\r\nIMAGE_PATH = /home/op/Shots\r\nTCP_SERVER = localhost\r\nTCP_PORT = 8100\r\n"
       "SCREENSHOT = yes\r\n"},
      {"lower_keys", "image_path=C:\\shots\\\ntcp_server= 192.168.1.20 \ntcp_port=65536\nscreenshot=NO\n"},
      {"odd", "#TCP_PORT=1\n=\nTCP_PORT\nTCP_PORT= 08100 \rIMAGE_PATH=\nIMAGE_PATH = a=b\n"},
      {"port", "8100"},
  };
  for (const auto& [name, text] : configs) ok &= WriteFile(root / "configuration" / name, text);

  ok &= WriteFile(root / "decode_block" / "housekeeping", blocks[0]);
  ok &= WriteFile(root / "decode_block" / "mixed_apids", MixedApidBlock());
  ok &= WriteFile(root / "decode_block" / "tnc", TncBlock());
  ok &= WriteFile(root / "decode_block" / "three_frames", Bytes(blocks[1].begin() + 150, blocks[1].end()));

  // The built-in definition as TOML (canonical, and as shipped) and as a sheet.
  ok &= WriteFile(root / "definition_file" / "canonical.toml",
                  quorvel::WriteDefinitionToml(quorvel::BuiltInDefinition()));
  ok &= WriteFile(root / "definition_file" / "shipped.toml", quorvel::BuiltInDefinitionText());
  ok &= WriteFile(root / "definition_file" / "sheet.csv",
                  quorvel::WriteDefinitionSheet(quorvel::BuiltInDefinition()).text);

  if (!ok) {
    std::fprintf(stderr, "quorvel-fuzz-seeds: could not write the seeds under %s\n", root.c_str());
    return 1;
  }
  return 0;
}
