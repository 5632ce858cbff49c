// SPDX-License-Identifier: GPL-3.0-or-later
// The KISS deframer (MB/s of escaped input, fed in TCP-sized slices) and the
// whole road from KISS bytes in memory to CSV text (records per second), as
// `quorvel-tlm decode` runs it.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "decode/block_builder.h"
#include "decode/definition.h"
#include "decode/csv_format.h"
#include "decode/record_road.h"
#include "output/record_text.h"
#include "decode/session.h"
#include "output/capture_writer.h"
#include "input/file_source.h"
#include "input/kiss.h"
#include "input/recording.h"
#include "tests/decode/decode_test_support.h"

namespace quorvel {
namespace {

// Blocks of four housekeeping frames with random field values, so about one
// byte in 128 needs an escape, as in real telemetry.
Bytes Recording(std::size_t blocks) {
  std::mt19937_64 rng(42);
  Bytes out;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::array<FrameFields, 4> frames;
    for (FrameFields& f : frames) {
      f.mc = static_cast<std::uint8_t>(rng());
      f.vc = static_cast<std::uint8_t>(rng());
      f.raw = test::RandomRaw(rng);
      f.raw[test::OnboardTimeChannel()] = RawForValue(BuiltInDefinition(), test::OnboardTimeChannel(), 572'000'000.0 + static_cast<double>(b));
    }
    AppendKissFrame(out, BuildBlock(frames));
  }
  return out;
}

void BM_KissDeframer(benchmark::State& state) {
  const Bytes stream = Recording(2000);
  const auto slice = static_cast<std::size_t>(state.range(0));
  KissDeframer deframer;
  std::size_t data_bytes = 0;
  const KissDeframer::FrameHandler count = [&data_bytes](ByteView f) { data_bytes += f.size(); };
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += slice) {
      deframer.Feed(ByteView(stream).subspan(at, std::min(slice, stream.size() - at)), count);
    }
    benchmark::DoNotOptimize(data_bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_KissDeframer)->Arg(1460)->Arg(64 * 1024);

void BM_DecodeToCsv(benchmark::State& state) {
  const Bytes stream = Recording(2500);  // 10000 records
  std::string csv;
  csv.reserve(16 << 20);
  std::size_t records = 0;
  for (auto _ : state) {
    csv.clear();
    AppendCsvHeader(csv, BuiltInDefinition());
    TelemetrySession session(DefaultClock(),
                             TelemetrySession::Options{.capacity = 64, .max_statistics_lines = 0});
    // The road `quorvel-tlm decode` takes: every record once to the CSV lines.
    RecordRoad road(session);
    CsvLines lines(csv, '.');
    road.Plug(lines);
    PduLength unused;
    RecordingReader reader(
        RecordingKind::kKiss, LineEnd::kLf, unused,
        [&](ByteView block, ReceiveMillis receive_ms) { return road.Ingest(block, receive_ms); },
        RecordingReader::Options{.keep_frame_lengths = false});
    for (std::size_t at = 0; at < stream.size(); at += 256 * 1024) {
      reader.Feed(ByteView(stream).subspan(at, std::min<std::size_t>(256 * 1024, stream.size() - at)));
    }
    records += reader.Finish().records;
    benchmark::DoNotOptimize(csv.data());
  }
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_DecodeToCsv)->Unit(benchmark::kMillisecond);

// Opening a recording of about 50 MB from disk as the window opens one: the
// store of 10000 records, the frame-length list kept, the APID summary at the
// end. Arg 0: a plain KISS file; arg 1: the same blocks as a raw capture, a
// timestamp frame before every frame (receive times 250 ms apart), which
// also gives every record its receive time from the file. The file is
// written into a temporary folder that is removed afterwards.
void BM_OpenRecording(benchmark::State& state) {
  const bool capture = state.range(0) == 1;
  constexpr std::size_t kBlocks = 80'000;  // about 50 MB of KISS
  Bytes frames = Recording(kBlocks);
  Bytes file;
  if (capture) {
    // Recording() gives whole frames; cut them apart again to stamp each one.
    std::vector<Bytes> blocks;
    KissDeframer deframer;
    deframer.Feed(frames, [&blocks](ByteView f) { blocks.emplace_back(f.begin(), f.end()); });
    UnixMillis at{std::chrono::milliseconds(1'772'373'787'250)};
    for (const Bytes& b : blocks) {
      AppendCapturedFrame(file, at, 0, b);
      at += std::chrono::milliseconds(250);
    }
  } else {
    file = std::move(frames);
  }
  std::string dir_pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  if (mkdtemp(dir_pattern.data()) == nullptr) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  const std::filesystem::path dir = dir_pattern;
  const std::string path = (dir / "pass.kss").string();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(file.data(), 1, file.size(), f) == file.size();
    if (f != nullptr) std::fclose(f);
    if (!ok) {
      std::filesystem::remove_all(dir);
      state.SkipWithError("cannot write the recording");
      return;
    }
  }
  std::size_t records = 0;
  for (auto _ : state) {
    TelemetrySession session(DefaultClock(), TelemetrySession::Options{.max_statistics_lines = 0});
    FileSource source;
    if (!source.Open(path)) {
      state.SkipWithError("cannot open the recording");
      break;
    }
    PduLength length;
    const RecordingOutcome outcome = ReadRecording(
        source,
        ReadOptions{
            .opened_by = OpenedBy::kKissCommand, .path = path, .keep_frame_lengths = true, .session = &session},
        length, [&session](ByteView block, ReceiveMillis ms) { return session.Ingest(block, ms); });
    records += outcome.records;
    benchmark::DoNotOptimize(session.store().record(session.RecordCount()).rx_time);
  }
  std::filesystem::remove_all(dir);
  state.counters["file_MB"] = double(file.size()) / 1e6;
  state.counters["records_per_second"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenRecording)->ArgName("capture")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
