// SPDX-License-Identifier: GPL-3.0-or-later
// make-sample: writes the sample recording of a made-up pass, once as a KISS
// file and once as a hex-dump log, from the same blocks.
//   make-sample [--blocks N] [--seed S] OUT_DIR
// writes OUT_DIR/pass-sample.kss and OUT_DIR/pass-sample.txt;
//   make-sample --captures N [--blocks B] [--seed S] OUT_DIR
// writes N raw captures of B blocks each, a pass every few hours, into
// OUT_DIR (a folder for the pass list).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "input/kiss.h"
#include "tools/make-sample/capture_folder.h"
#include "tools/make-sample/hex_dump_log.h"
#include "tools/make-sample/sample_pass.h"

namespace {

// Writes through a temporary file beside the target, so an interrupted run
// never leaves half a sample behind.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path temporary = path;
  temporary += ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "make-sample: could not write %s\n", temporary.c_str());
      std::filesystem::remove(temporary);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::fprintf(stderr, "make-sample: could not write %s: %s\n", path.c_str(), error.message().c_str());
    std::filesystem::remove(temporary);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes the sample recording of a made-up QUORVEL-4 pass (.kss and hex-dump .txt)."};
  quorvel::SamplePassOptions options;
  std::string out_dir;
  int captures = 0;
  app.add_option("--blocks", options.blocks, "telemetry blocks to write (per capture with --captures)")
      ->check(CLI::Range(1, 100000));
  app.add_option("--seed", options.seed, "seed of the made-up values");
  app.add_option("--captures", captures, "write this many raw captures (.kss with receive times) instead")
      ->check(CLI::Range(1, 100000));
  app.add_option("out_dir", out_dir, "folder for pass-sample.kss and pass-sample.txt, or for the captures")
      ->required();
  CLI11_PARSE(app, argc, argv);

  if (captures > 0) {
    std::error_code error;
    std::filesystem::create_directories(out_dir, error);
    try {
      const std::vector<std::string> paths = quorvel::WriteCaptureFolder(
          out_dir, quorvel::CaptureFolderOptions{
                       .captures = captures, .blocks = options.blocks, .seed = options.seed});
      std::printf("%zu captures of %d blocks written to %s\n", paths.size(), options.blocks, out_dir.c_str());
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "make-sample: %s\n", e.what());
      return 1;
    }
  }

  const std::vector<quorvel::Bytes> blocks = quorvel::MakeSamplePass(options);
  quorvel::Bytes kiss;
  std::string log;
  for (const quorvel::Bytes& block : blocks) {
    quorvel::AppendKissFrame(kiss, block);
    quorvel::AppendHexDumpPacket(log, block);
  }

  const std::filesystem::path dir(out_dir);
  if (!WriteFile(dir / "pass-sample.kss", std::string(kiss.begin(), kiss.end()))) return 1;
  if (!WriteFile(dir / "pass-sample.txt", log)) return 1;
  std::printf("%zu blocks written to %s and %s\n", blocks.size(), (dir / "pass-sample.kss").c_str(),
              (dir / "pass-sample.txt").c_str());
  return 0;
}
