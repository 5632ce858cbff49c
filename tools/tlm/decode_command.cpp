// quorvel-tlm decode FILE... [--csv OUT]: the records of recordings as the CSV
// file the window exports, written as they are decoded.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/csv_format.h"
#include "decode/session.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/decimal_separator.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/iso_times.h"
#include "tools/tlm/recording.h"
#include "tools/tlm/streaming_session.h"
#include "tools/tlm/text_output.h"

namespace quorvel::tlm {

namespace {

struct DecodeOptions {
  std::vector<std::string> files;
  std::string csv = "-";
  std::optional<std::string> decimal_separator;
  bool iso_times = false;
};

constexpr std::size_t kFlushSize = 1 << 20;

int RunDecode(const DecodeOptions& options) {
  const char separator = ChosenDecimalSeparator(options.decimal_separator);
  // Every input must open before anything is written.
  for (const std::string& file : options.files) CheckReadable(file);
  // Nor may the CSV take the place of a recording it is made from (the same
  // file under another name or through a link included).
  for (const std::string& file : options.files) {
    std::error_code ec;
    if (options.csv != "-" && !options.csv.empty() && std::filesystem::equivalent(file, options.csv, ec)) {
      PrintError("--csv " + options.csv + " would replace the input " + file + "; choose another name");
      return kExitUsage;
    }
  }

  TextOutput output(options.csv);
  std::string pending;
  pending.reserve(kFlushSize + 64 * 1024);
  if (options.iso_times) AppendIsoTimesHeader(pending);
  AppendCsvHeader(pending);

  TelemetrySession session(DefaultClock(), StreamingSessionOptions());
  const BlockIngest ingest = [&](ByteView block, ReceiveMillis receive_ms) {
    const IngestResult r = session.ingest(block, receive_ms);
    const std::size_t count = session.RecordCount();
    for (std::size_t n = count - r.records_added + 1; n <= count; ++n) {
      const TelemetryRecord& record = session.store().record(n);
      if (options.iso_times) AppendIsoTimes(pending, record);
      AppendCsvRecord(pending, record, separator);
    }
    if (pending.size() >= kFlushSize) {
      output.Write(pending);
      pending.clear();
    }
    return r;
  };

  PduLength length;
  ProgressLine progress;
  for (const std::string& file : options.files) {
    session.ResetRecords();  // as opening a file in the window does
    const RecordingReport report = ReadRecordingFile(file, ingest, length, progress);
    for (const std::string& w : report.Warnings()) PrintWarning(w);
  }
  output.Write(pending);
  output.Commit();
  return kExitOk;
}

}  // namespace

void AddDecodeCommand(CLI::App& app, CommandRunner& chosen) {
  auto options = std::make_shared<DecodeOptions>();
  CLI::App* cmd = app.add_subcommand(
      "decode",
      "Decode KISS recordings (.kss) and hex-dump logs (.txt; other names by their content) into one CSV "
      "file, written exactly as the window's \"Write CSV File\" writes it");
  cmd->add_option("files", options->files, "Recordings to decode, in this order")
      ->required()
      ->type_name("FILE");
  cmd->add_option("--csv", options->csv, "Where to write the CSV; \"-\" for standard output")
      ->type_name("OUT")
      ->capture_default_str();
  AddDecimalSeparatorOption(*cmd, options->decimal_separator);
  cmd->add_flag("--iso-times", options->iso_times,
                "Put the receive time (rx_utc) and the onboard time (onboard_utc) as ISO 8601 UTC before "
                "each line's fields");
  cmd->callback([options, &chosen] { chosen = [options] { return RunDecode(*options); }; });
}

}  // namespace quorvel::tlm
