// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm check FILE... --limits LIMITS [--csv OUT]: every value of the
// recordings that lies out of its limits, one line per record and channel,
// for after the pass and for scripts that act on the exit status.
//
//   record;onboard_utc;channel;name;value;state
//   412;2026-03-14T10:42:05Z;4;Battery #0 (V);3.21;RED_LOW
//
// record counts every record of the run from 1 in decode order (files in the
// order given), onboard_utc is the onboard clock in UTC (empty where the
// date cannot be written), value is in the CSV's number form. Lines end with
// CR LF as in the CSV. A summary per channel goes to standard error.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/csv_format.h"
#include "decode/limit_history.h"
#include "decode/limits.h"
#include "decode/record_road.h"
#include "decode/session.h"
#include "decode/time_services.h"
#include "decode/value_text.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/decimal_separator.h"
#include "tools/tlm/definition_option.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/recording.h"
#include "tools/tlm/stop_signals.h"
#include "tools/tlm/streaming_session.h"
#include "tools/tlm/text_output.h"

namespace quorvel::tlm {

namespace {

struct CheckOptions {
  std::vector<std::string> files;
  std::string limits;
  std::string csv = "-";
  std::optional<std::string> decimal_separator;
  std::string definitions;
};

constexpr std::size_t kCheckFlushSize = 1 << 20;
constexpr const char* kCheckHeader = "record;onboard_utc;channel;name;value;state";

void AppendRecordNumber(std::string& out, std::uint64_t n) {
  char digits[24];
  const int len = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(n));
  out.append(digits, static_cast<std::size_t>(len));
}

// Every record's values out of limits, one line per channel, numbered from 1
// in decode order, and the history the summary is made of.
class LimitsCheckLines final : public RecordOutput {
 public:
  LimitsCheckLines(std::string& out, const Definition& definition, const LimitsTable& limits, char separator)
      : out_(out), limits_(limits), separator_(separator), names_(definition.ChannelNames()) {}

  void TakeRecord(const TelemetryRecord& record) override {
    ++record_number_;
    out_of_limits_.clear();
    if (AppendOutOfLimits(record.values, limits_, out_of_limits_) == 0) return;
    history_.Note(out_of_limits_, limits_, record_number_, record.obc_time);
    for (const LimitViolation& v : out_of_limits_) {
      AppendRecordNumber(out_, record_number_);
      out_ += kCsvSeparator;
      if (record.obc_time) AppendTimeText(out_, *record.obc_time, TimeForm::kIsoSeconds);
      out_ += kCsvSeparator;
      AppendRecordNumber(out_, static_cast<std::uint64_t>(v.channel));
      out_ += kCsvSeparator;
      out_ += names_[v.channel];
      out_ += kCsvSeparator;
      AppendGeneralNumber(out_, v.value, separator_);
      out_ += kCsvSeparator;
      out_ += LimitStateName(v.state);
      out_ += kCsvLineEnd;
    }
  }

  const LimitHistory& history() const { return history_; }

 private:
  std::string& out_;
  const LimitsTable& limits_;
  char separator_;
  std::span<const std::string> names_;
  LimitHistory history_;
  std::vector<LimitViolation> out_of_limits_;
  std::uint64_t record_number_ = 0;
};

// The per-channel summary on standard error.
void PrintSummary(const Definition& definition, const LimitHistory& history, std::uint64_t records,
                  const LimitsTable& limits, char separator) {
  std::string text = std::to_string(records) + " records checked against the limits of " +
                     std::to_string(limits.size()) + " channels: ";
  if (history.empty()) {
    PrintNote(text + "all within limits");
    return;
  }
  text += std::to_string(history.RecordsOut()) + " records with values out of limits, in " +
          std::to_string(history.ChannelsOut()) + " channels";
  PrintNote(text);
  std::string lines;
  for (const LimitHistory::Entry* e : history.Entries()) {
    lines += "  ";
    lines += std::to_string(e->channel);
    lines += ' ';
    lines += definition.ChannelName(e->channel);
    lines += ": ";
    lines += std::to_string(e->count);
    lines += e->count == 1 ? " record" : " records";
    lines += ", worst ";
    lines += LimitStateName(e->worst_state);
    lines += ' ';
    AppendGeneralNumber(lines, e->worst_value, separator);
    lines += " in record ";
    lines += std::to_string(e->worst_sequence);
    lines += ", records ";
    lines += std::to_string(e->first_sequence);
    lines += " to ";
    lines += std::to_string(e->last_sequence);
    lines += '\n';
  }
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  std::fflush(stderr);
}

int RunCheck(const CheckOptions& options) {
  const StopSignals stop_signals;
  const char separator = ChosenDecimalSeparator(options.decimal_separator);
  const std::shared_ptr<const Definition> definition = ChosenDefinition(options.definitions);
  if (!definition) return kExitUsage;
  LimitsParseResult parsed = ParseLimitsFile(options.limits, definition->channelCount());
  if (!parsed.ok()) {
    PrintError(parsed.error);
    return kExitInputError;
  }
  const LimitsTable& limits = *parsed.table;
  for (const std::string& file : options.files) CheckReadable(file);
  // The report may not take the place of a file it is made from.
  std::vector<std::string> inputs = options.files;
  inputs.push_back(options.limits);
  for (const std::string& file : inputs) {
    std::error_code ec;
    if (options.csv != "-" && !options.csv.empty() && std::filesystem::equivalent(file, options.csv, ec)) {
      PrintError("--csv " + options.csv + " would replace the input " + file + "; choose another name");
      return kExitUsage;
    }
  }

  TextOutput output(options.csv);
  std::string pending;
  pending.reserve(kCheckFlushSize + 64 * 1024);
  pending += kCheckHeader;
  pending += kCsvLineEnd;

  LimitsCheckLines check(pending, *definition, limits, separator);
  TelemetrySession session(DefaultClock(), StreamingSessionOptions(definition));
  RecordRoad road(session);
  road.Plug(check);
  const BlockIngest ingest = [&](ByteView block) {
    const IngestResult r = road.Ingest(block);
    if (pending.size() >= kCheckFlushSize) {
      output.Write(pending);
      pending.clear();
    }
    return r;
  };

  try {
    ReadRecordingFiles(options.files, session, ingest);
  } catch (const Interrupted&) {
    // Standard output gets the lines so far, whole; a file is not made.
    if (output.written_in_place()) {
      try {
        output.Write(pending);
      } catch (const std::exception&) {
      }
    }
    throw;
  }
  output.Write(pending);
  output.Commit();
  PrintSummary(*definition, check.history(), road.records(), limits, separator);
  return check.history().empty() ? kExitOk : kExitOutOfLimits;
}

}  // namespace

void AddCheckCommand(Command& program, CommandRunner& chosen) {
  auto options = std::make_shared<CheckOptions>();
  Command cmd = program.AddSubcommand(
      "check",
      "Check the values of recordings against a limits file: one line per record and channel out of "
      "limits. Exit status 0 when every value is within limits, 3 when any is not, 1 when an input or "
      "the limits file cannot be read");
  cmd.AddOption("files", options->files, "Recordings to check, in this order").Required().TypeName("FILE");
  cmd.AddOption("--limits", options->limits, "The limits file (one channel a line)")
      .Required()
      .TypeName("LIMITS");
  cmd.AddOption("--csv", options->csv, "Where to write the lines out of limits; \"-\" for standard output")
      .TypeName("OUT")
      .ShowDefault();
  AddDecimalSeparatorOption(cmd, options->decimal_separator);
  AddDefinitionsOption(cmd, options->definitions);
  cmd.OnChosen([options, &chosen] { chosen = [options] { return RunCheck(*options); }; });
}

}  // namespace quorvel::tlm
