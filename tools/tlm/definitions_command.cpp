// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm definitions [FILE] [--to-csv|--from-csv]: the telemetry
// definition a station edits. Without FILE it prints the built-in QUORVEL-4
// definition, the text to start a corrected one from; with FILE it checks the
// file and names it and its channel count. --to-csv and --from-csv convert
// between the TOML file and a spreadsheet sheet of one row per channel.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "decode/definition.h"
#include "decode/definition_file.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/text_output.h"

namespace quorvel::tlm {

namespace {

struct DefinitionsOptions {
  std::string file;
  bool to_csv = false;
  bool from_csv = false;
};

void Print(const std::string& text) {
  TextOutput output("-");
  output.Write(text);
  output.Commit();
}

// A file that does not read: its one FILE:LINE:COLUMN line as it is, which
// editors jump to; a file that cannot be read at all as any other error.
int Refuse(const DefinitionRead& read) {
  if (read.unreadable) {
    PrintError(read.error);
    return kExitInputError;
  }
  std::fprintf(stderr, "%s\n", read.error.c_str());
  return kExitUsage;
}

int RunDefinitions(const DefinitionsOptions& options) {
  if (options.from_csv) {
    const DefinitionRead read = ReadDefinitionSheetFile(options.file);
    if (!read.ok()) return Refuse(read);
    Print(WriteDefinitionToml(*read.definition));
    return kExitOk;
  }
  std::optional<DefinitionRead> read;
  if (!options.file.empty()) {
    read = ReadDefinitionFile(options.file);
    if (!read->ok()) return Refuse(*read);
  }
  const Definition& definition = read ? *read->definition : BuiltInDefinition();
  if (options.to_csv) {
    const DefinitionSheet sheet = WriteDefinitionSheet(definition);
    if (!sheet.error.empty()) {
      PrintError((options.file.empty() ? std::string("the built-in definition") : options.file) +
                 " cannot be a sheet: " + sheet.error);
      return kExitUsage;
    }
    Print(sheet.text);
    return kExitOk;
  }
  if (!read) {
    // The embedded file byte for byte: printed and read back, it is the same.
    Print(std::string(BuiltInDefinitionText()));
    return kExitOk;
  }
  const int n = definition.channelCount();
  Print(definition.name() + " " + definition.version() + ": " + std::to_string(n) +
        (n == 1 ? " channel\n" : " channels\n"));
  return kExitOk;
}

}  // namespace

void AddDefinitionsCommand(CLI::App& app, CommandRunner& chosen) {
  auto options = std::make_shared<DefinitionsOptions>();
  CLI::App* cmd = app.add_subcommand(
      "definitions",
      "Print the built-in telemetry definition (TOML), or check a definition file and print its name, "
      "version and channel count; convert between a definition and a spreadsheet sheet");
  cmd->add_option("file", options->file,
                  "A definition file (TOML) to check; with --from-csv a sheet to turn into one")
      ->type_name("FILE");
  CLI::Option* to_csv = cmd->add_flag(
      "--to-csv", options->to_csv,
      "Print the definition (FILE, or the built-in one) as a ;-separated sheet, one row per channel");
  CLI::Option* from_csv = cmd->add_flag("--from-csv", options->from_csv,
                                        "Read FILE as such a sheet and print it as a definition file");
  to_csv->excludes(from_csv);
  cmd->callback([options, &chosen, cmd] {
    if (options->from_csv && options->file.empty()) {
      throw CLI::RequiredError("--from-csv needs the sheet's FILE");
    }
    chosen = [options] { return RunDefinitions(*options); };
  });
}

}  // namespace quorvel::tlm
