// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm decode FILE... [--csv OUT] [--format csv|influx] [--station NAME]:
// the records of recordings as the CSV file the window exports, or as InfluxDB
// line protocol, written as they are decoded.
#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/csv_format.h"
#include "decode/record_road.h"
#include "decode/session.h"
#include "output/line_protocol.h"
#include "output/record_text.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/core_application.h"
#include "tools/tlm/decimal_separator.h"
#include "tools/tlm/definition_option.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/influx_output.h"
#include "tools/tlm/iso_times.h"
#include "tools/tlm/recording.h"
#include "tools/tlm/stop_signals.h"
#include "tools/tlm/streaming_session.h"
#include "tools/tlm/text_output.h"

namespace quorvel::tlm {

namespace {

struct DecodeOptions {
  std::vector<std::string> files;
  std::string csv = "-";
  std::optional<std::string> decimal_separator;
  std::string format = "csv";
  std::optional<std::string> station;
  std::optional<std::string> influx_url;
  bool csv_given = false;
  bool iso_times = false;
  std::string definitions;
};

constexpr std::size_t kFlushSize = 1 << 20;

int RunDecode(const DecodeOptions& options) {
  const StopSignals stop_signals;
  const char separator = ChosenDecimalSeparator(options.decimal_separator);
  const std::shared_ptr<const Definition> definition = ChosenDefinition(options.definitions);
  if (!definition) return kExitUsage;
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

  const bool influx = options.format == "influx";
  if (options.station && !influx && !options.influx_url) {
    PrintError("--station names the station of InfluxDB points: use it with --format influx or --influx-url");
    return kExitUsage;
  }
  const std::string station = options.station.value_or(DefaultStationName());
  if ((influx || options.influx_url) && !CheckStationName(station)) return kExitUsage;
  std::string url_error;
  TimestampPrecision precision = TimestampPrecision::kSeconds;
  if (options.influx_url && !InfluxOutput::CheckSettings(*options.influx_url, precision, &url_error)) {
    PrintError(url_error);
    return kExitUsage;
  }
  // Points written out are stamped in seconds, points sent in the URL's precision.
  const LineProtocolWriter points(station, definition.get());
  const LineProtocolWriter sent_points(station, definition.get(), precision);

  // With --influx-url and no --csv, nothing is written but the points sent.
  const bool write_output = !options.influx_url || options.csv_given;
  std::optional<TextOutput> output;
  if (write_output) output.emplace(options.csv);
  std::string pending;
  pending.reserve(kFlushSize + 64 * 1024);
  if (!influx && write_output) {
    if (options.iso_times) AppendIsoTimesHeader(pending);
    AppendCsvHeader(pending, *definition);
  }

  std::unique_ptr<QCoreApplication> app;
  std::optional<InfluxOutput> sent;
  std::string to_send;
  if (options.influx_url) {
    app = MakeCoreApplication();
    sent.emplace(*options.influx_url);
  }

  TelemetrySession session(DefaultClock(), StreamingSessionOptions(definition));
  RecordRoad road(session);
  InfluxPoints points_sent(to_send, sent_points);
  InfluxPoints points_written(pending, points);
  CsvLines csv_lines(pending, separator, options.iso_times ? AppendIsoTimes : nullptr);
  if (sent) road.Plug(points_sent);
  if (write_output && influx) road.Plug(points_written);
  if (write_output && !influx) road.Plug(csv_lines);
  const BlockIngest ingest = [&](ByteView block, ReceiveMillis received_at) {
    const IngestResult r = road.Ingest(block, received_at);
    if (sent && !to_send.empty()) {
      sent->Add(to_send);
      to_send.clear();
      sent->Pace();
    }
    if (output && pending.size() >= kFlushSize) {
      output->Write(pending);
      pending.clear();
    }
    return r;
  };

  try {
    ReadRecordingFiles(options.files, session, ingest);
  } catch (...) {
    // Stopped part way (a signal, an input that fails): the points waiting
    // go to their file at once. The records decoded reach standard output
    // whole; a file is not made at all.
    if (sent) sent->Finish(InfluxOutput::Wait::kNot);
    if (output && output->written_in_place()) {
      try {
        output->Write(pending);
      } catch (const std::exception&) {
        // The reader has gone: what stopped the run is told, not this.
      }
    }
    throw;
  }
  if (output) {
    output->Write(pending);
    output->Commit();
  }
  if (!sent) return kExitOk;
  const int status = sent->Finish(InfluxOutput::Wait::kForTheServer);
  ThrowIfStopped();
  return status;
}

}  // namespace

void AddDecodeCommand(Command& program, CommandRunner& chosen) {
  auto options = std::make_shared<DecodeOptions>();
  Command cmd = program.AddSubcommand(
      "decode",
      "Decode KISS recordings (.kss) and hex-dump logs (.txt; other names by their content) into one CSV "
      "file, written exactly as the window's \"Write CSV File\" writes it");
  cmd.AddOption("files", options->files, "Recordings to decode, in this order").Required().TypeName("FILE");
  cmd.AddOption("--csv", options->csv,
                "Where to write the output (CSV or line protocol); \"-\" for standard output")
      .TypeName("OUT")
      .ShowDefault();
  cmd.AddOption("--format", options->format,
                "csv: the window's CSV; influx: InfluxDB line protocol, one point per record")
      .CheckOneOf({"csv", "influx"})
      .ShowDefault();
  cmd.AddOption("--station", options->station,
                "The station tag of InfluxDB points (default: this machine's host name)")
      .TypeName("NAME");
  cmd.AddOption("--influx-url", options->influx_url,
                "Send every record as an InfluxDB point to this write URL (e.g. "
                "http://127.0.0.1:8086/write?db=quorvel); a token comes from QUORVEL_INFLUX_TOKEN")
      .TypeName("URL");
  AddDecimalSeparatorOption(cmd, options->decimal_separator);
  cmd.AddFlag("--iso-times", options->iso_times,
              "Put the receive time (rx_utc) and the onboard time (onboard_utc) as ISO 8601 UTC before "
              "each line's fields");
  AddDefinitionsOption(cmd, options->definitions);
  cmd.OnChosen([options, &chosen, cmd] {
    options->csv_given = cmd.Count("--csv") > 0;
    chosen = [options] { return RunDecode(*options); };
  });
}

}  // namespace quorvel::tlm
