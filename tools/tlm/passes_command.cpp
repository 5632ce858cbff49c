// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm passes PATH... [--limits FILE] [--csv OUT]: one line of
// reception statistics per recording, for finding a pass among many.
//
//   file;first_rx_utc;last_rx_utc;duration_s;frames;blocks;records;short_frames;foreign_frames;mc_gaps;frames_lost;first_onboard_utc;last_onboard_utc;red_records;yellow_records
//
// A PATH that is a folder stands for every .kss and .txt file directly in it.
// Lines are ordered by the first receive time, files without receive times
// last, by path. A file that cannot be read is named on standard error and
// the others are still listed (exit status 1). Only the counts are kept, no
// record is written out, so a month of captures is listed in seconds.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/limits.h"
#include "output/pass_summary.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/definition_option.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/stop_signals.h"
#include "tools/tlm/text_output.h"

namespace quorvel::tlm {

namespace {

struct PassesOptions {
  std::vector<std::string> paths;
  std::string limits;
  std::string csv = "-";
  std::string definitions;
};

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

int RunPasses(const PassesOptions& options) {
  // A signal stops the run between two files; the list is then not made.
  const StopSignals stop_signals;
  const std::shared_ptr<const Definition> definition = ChosenDefinition(options.definitions);
  if (!definition) return kExitUsage;
  std::optional<LimitsTable> limits;
  if (!options.limits.empty()) {
    LimitsParseResult parsed = ParseLimitsFile(options.limits, definition->channelCount());
    if (!parsed.ok()) {
      PrintError(parsed.error);
      return kExitInputError;
    }
    limits = std::move(parsed.table);
  }
  const bool to_file = options.csv != "-" && !options.csv.empty();
  // The list may not take the place of a file it is made from.
  for (const std::string& path : options.paths) {
    if (to_file && SameFile(path, options.csv)) {
      PrintError("--csv " + options.csv + " would replace the input " + path + "; choose another name");
      return kExitUsage;
    }
  }

  int status = kExitOk;
  TextOutput output(options.csv);
  const PassFiles inputs = ListPassFiles(options.paths);
  for (const std::string& error : inputs.errors) {
    PrintError(error);
    status = kExitInputError;
  }
  std::vector<PassSummary> passes;
  passes.reserve(inputs.files.size());
  for (const std::string& file : inputs.files) {
    ThrowIfStopped();
    // An earlier list written into the folder it lists is no recording.
    if (to_file && SameFile(file, options.csv)) continue;
    PassScan scan = ScanPassFile(file, definition, limits ? &*limits : nullptr);
    if (!scan.summary) {
      PrintError(scan.error);
      status = kExitInputError;
      continue;
    }
    passes.push_back(std::move(*scan.summary));
  }
  OrderPasses(passes);

  std::string text;
  text.reserve(256 * (passes.size() + 1));
  AppendPassCsvHeader(text);
  for (const PassSummary& pass : passes) AppendPassCsvLine(text, pass);
  output.Write(text);
  output.Commit();
  return status;
}

}  // namespace

void AddPassesCommand(Command& program, CommandRunner& chosen) {
  auto options = std::make_shared<PassesOptions>();
  Command cmd = program.AddSubcommand(
      "passes",
      "List recordings one line each: receive times, frames, blocks, records, frames lost (from the "
      "master-channel frame count), onboard times and, with --limits, records out of limits. Exit status 0, "
      "1 when a file could not be read (the others are still listed)");
  cmd.AddOption("paths", options->paths,
                "Recordings, or folders standing for every .kss and .txt file directly in them")
      .Required()
      .TypeName("PATH");
  cmd.AddOption("--limits", options->limits, "A limits file: count the records out of limits")
      .TypeName("FILE");
  cmd.AddOption("--csv", options->csv, "Where to write the list; \"-\" for standard output")
      .TypeName("OUT")
      .ShowDefault();
  AddDefinitionsOption(cmd, options->definitions);
  cmd.OnChosen([options, &chosen] { chosen = [options] { return RunPasses(*options); }; });
}

}  // namespace quorvel::tlm
