// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm explain FILE [--record N]: one record against the packet it was
// decoded from. Every channel's field (first bit, width, raw bits in hex, the
// raw integer) beside the value the CSV holds for it, then the packet's bytes
// as a hex dump, so a surprising value can be checked bit by bit.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "decode/packet_explanation.h"
#include "decode/record_road.h"
#include "decode/session.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/definition_option.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/option_checks.h"
#include "tools/tlm/recording.h"
#include "tools/tlm/stop_signals.h"
#include "tools/tlm/streaming_session.h"
#include "tools/tlm/text_output.h"

namespace quorvel::tlm {

namespace {

struct ExplainOptions {
  std::string file;
  std::uint64_t record = 1;
  std::string definitions;
};

// Keeps the record with the wanted number (1-based, in the order decode
// writes the records), counting those before it.
class ChosenRecord final : public RecordOutput {
 public:
  explicit ChosenRecord(std::uint64_t wanted) : wanted_(wanted) {}
  void TakeRecord(const TelemetryRecord& record) override {
    if (++seen_ == wanted_) chosen_ = record;
  }
  const std::optional<TelemetryRecord>& chosen() const { return chosen_; }
  std::uint64_t seen() const { return seen_; }

 private:
  std::uint64_t wanted_;
  std::uint64_t seen_ = 0;
  std::optional<TelemetryRecord> chosen_;
};

std::string RecordsText(std::uint64_t n) {
  if (n == 0) return "no records";
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

int RunExplain(const ExplainOptions& options) {
  const StopSignals stop_signals;
  const std::shared_ptr<const Definition> definition = ChosenDefinition(options.definitions);
  if (!definition) return kExitUsage;
  CheckReadable(options.file);

  TelemetrySession session(DefaultClock(), StreamingSessionOptions(definition));
  RecordRoad road(session);
  ChosenRecord chosen(options.record);
  road.Plug(chosen);
  // Records after the wanted one are not needed.
  road.SetRecordLimit(options.record);
  ReadRecordingFiles({options.file}, session, [&](ByteView block, ReceiveMillis received_at) {
    return road.Ingest(block, received_at);
  });

  if (!chosen.chosen()) {
    PrintError("record " + std::to_string(options.record) + " does not exist: " + options.file + " holds " +
               RecordsText(chosen.seen()));
    return kExitUsage;
  }
  TextOutput output("-");
  output.Write(ExplainRecord(*definition, *chosen.chosen()));
  output.Commit();
  return kExitOk;
}

}  // namespace

void AddExplainCommand(Command& program, CommandRunner& chosen) {
  auto options = std::make_shared<ExplainOptions>();
  Command cmd = program.AddSubcommand(
      "explain",
      "Print one record against its packet: every channel's first bit, width, raw bits (hex) and raw "
      "value beside the value the CSV holds, then the packet's 126 bytes as a hex dump");
  cmd.AddOption("file", options->file, "A recording (.kss, .txt, a capture or a frame list)")
      .Required()
      .TypeName("FILE");
  cmd.AddOption("--record", options->record, "The record to explain, counted from 1 as decode writes them")
      .TypeName("N")
      .Check(WholeNumberFrom(1))
      .ShowDefault();
  AddDefinitionsOption(cmd, options->definitions);
  cmd.OnChosen([options, &chosen] { chosen = [options] { return RunExplain(*options); }; });
}

}  // namespace quorvel::tlm
