// SPDX-License-Identifier: GPL-3.0-or-later
// The pass list against the CSV on a month of captures: `quorvel-tlm passes`
// and `quorvel-tlm decode --csv` run as processes, as an operator runs them,
// on the same folder of 200 captures of 1,200 blocks each (about 143 MB, made
// once by the capture-folder generator of make-sample into a temporary
// folder that is removed at the end).
//
//   BM_PassesProcess     quorvel-tlm passes FOLDER --csv FOLDER.csv
//   BM_DecodeCsvProcess  quorvel-tlm decode FOLDER/*.kss --csv FOLDER.csv
//
// The time of an iteration is the process's wall time, from its start to its
// exit. BM_PassesProcess also runs decode once per iteration and reports
// `decode_csv_s` and `speedup` (decode's time over passes'), so one run gives
// the ratio on the same, equally warm page cache. Both lists are checked:
// passes must list 200 files, decode must write a header and records.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/make-sample/capture_folder.h"

extern char** environ;

namespace quorvel {
namespace {

constexpr int kCaptures = 200;
constexpr int kBlocksPerCapture = 1200;

// The folder of captures, made on first use and removed at exit.
struct CaptureFolder {
  std::filesystem::path root;
  std::string captures;
  std::vector<std::string> files;
  std::string error;

  CaptureFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-passes-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      error = "cannot make a temporary folder";
      return;
    }
    root = pattern;
    captures = (root / "captures").string();
    std::filesystem::create_directory(captures);
    try {
      files = WriteCaptureFolder(captures,
                                 CaptureFolderOptions{.captures = kCaptures, .blocks = kBlocksPerCapture});
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  ~CaptureFolder() {
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
};

const CaptureFolder& Folder() {
  static const CaptureFolder folder;
  return folder;
}

// Runs quorvel-tlm with `args`, its standard output and error to /dev/null;
// the wall time in seconds, or a negative number when it did not exit with 0.
double RunTlm(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string name = "quorvel-tlm";
  argv.push_back(name.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, QUORVEL_TLM_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

std::size_t LineCount(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

std::vector<std::string> DecodeArgs(const CaptureFolder& f, const std::string& out) {
  std::vector<std::string> args = {"decode"};
  args.insert(args.end(), f.files.begin(), f.files.end());
  args.push_back("--csv");
  args.push_back(out);
  return args;
}

void BM_PassesProcess(benchmark::State& state) {
  const CaptureFolder& f = Folder();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  const std::string passes_csv = (f.root / "passes.csv").string();
  const std::string decode_csv = (f.root / "decode.csv").string();
  double passes_total = 0;
  double decode_total = 0;
  for (auto _ : state) {
    const double passes = RunTlm({"passes", f.captures, "--csv", passes_csv});
    if (passes < 0) {
      state.SkipWithError("quorvel-tlm passes failed");
      return;
    }
    state.SetIterationTime(passes);
    state.PauseTiming();
    const double decode = RunTlm(DecodeArgs(f, decode_csv));
    state.ResumeTiming();
    if (decode < 0) {
      state.SkipWithError("quorvel-tlm decode failed");
      return;
    }
    passes_total += passes;
    decode_total += decode;
  }
  if (LineCount(passes_csv) != 1 + kCaptures) state.SkipWithError("passes did not list every capture");
  if (LineCount(decode_csv) < 2) state.SkipWithError("decode wrote no records");
  std::filesystem::remove(decode_csv);
  const double n = static_cast<double>(state.iterations());
  state.counters["decode_csv_s"] = decode_total / n;
  state.counters["speedup"] = decode_total / passes_total;
  state.counters["blocks"] = static_cast<double>(kCaptures) * kBlocksPerCapture;
}
BENCHMARK(BM_PassesProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DecodeCsvProcess(benchmark::State& state) {
  const CaptureFolder& f = Folder();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  const std::string decode_csv = (f.root / "decode.csv").string();
  for (auto _ : state) {
    const double decode = RunTlm(DecodeArgs(f, decode_csv));
    if (decode < 0) {
      state.SkipWithError("quorvel-tlm decode failed");
      return;
    }
    state.SetIterationTime(decode);
  }
  std::filesystem::remove(decode_csv);
}
BENCHMARK(BM_DecodeCsvProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
