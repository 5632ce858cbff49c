// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm summary FILE...: the statistics list the window's "Statistics"
// tab shows after opening these files in this order.
#include <memory>
#include <string>
#include <vector>

#include "decode/session.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/definition_option.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/recording.h"
#include "tools/tlm/stop_signals.h"
#include "tools/tlm/streaming_session.h"
#include "tools/tlm/terminal_text.h"
#include "tools/tlm/text_output.h"

namespace quorvel::tlm {

namespace {

struct SummaryOptions {
  std::vector<std::string> files;
  std::string definitions;
};

constexpr std::size_t kSummaryFlushSize = 256 * 1024;

int RunSummary(const SummaryOptions& options) {
  const StopSignals stop_signals;
  const std::shared_ptr<const Definition> definition = ChosenDefinition(options.definitions);
  if (!definition) return kExitUsage;
  for (const std::string& file : options.files) CheckReadable(file);

  TextOutput output("-");
  std::string pending;
  const auto add_line = [&pending](const std::string& line) {
    // The six header bytes that open a statistics line come from the radio.
    pending += TerminalSafeText(line);
    pending += '\n';
  };

  // The counts carry over from file to file as in the window; the lines are
  // printed as they come instead of being kept.
  TelemetrySession session(DefaultClock(), StreamingSessionOptions(definition));
  const BlockIngest ingest = [&](ByteView block, ReceiveMillis receive_ms) {
    IngestResult r = session.Ingest(block, receive_ms);
    if (r.statistics_line) add_line(*r.statistics_line);
    if (pending.size() >= kSummaryFlushSize) {
      output.Write(pending);
      pending.clear();
    }
    return r;
  };

  try {
    ReadRecordingFiles(options.files, session, ingest, [&](const RecordingReport& report) {
      // Only a KISS recording (and a frame list) ends with the APID summary.
      for (const std::string& line : report.outcome.apid_summary) add_line(line);
      output.Write(pending);
      pending.clear();
    });
  } catch (const Interrupted&) {
    // The lines so far, whole.
    try {
      output.Write(pending);
    } catch (const std::exception&) {
    }
    throw;
  }
  output.Commit();
  return kExitOk;
}

}  // namespace

void AddSummaryCommand(Command& program, CommandRunner& chosen) {
  auto options = std::make_shared<SummaryOptions>();
  Command cmd = program.AddSubcommand(
      "summary",
      "Print the frame statistics lines and APID summaries the window's \"Statistics\" tab would show "
      "after opening these files in this order");
  cmd.AddOption("files", options->files, "Recordings, in the order they are opened")
      .Required()
      .TypeName("FILE");
  AddDefinitionsOption(cmd, options->definitions);
  cmd.OnChosen([options, &chosen] { chosen = [options] { return RunSummary(*options); }; });
}

}  // namespace quorvel::tlm
