// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm: the decoder's command-line twin. It reads recordings through the
// same readers and the same TelemetrySession as the window.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>

#include "app/version.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/stop_signals.h"

int main(int argc, char** argv) {
  using namespace quorvel::tlm;
  CLI::App app{"QUORVEL-4 housekeeping telemetry from the command line", "quorvel-tlm"};
  app.require_subcommand(1);
  app.set_version_flag("--version", quorvel::VersionLine("quorvel-tlm"),
                       "Print the program's name and version, then exit");
  CommandRunner chosen;
  AddDecodeCommand(app, chosen);
  AddSummaryCommand(app, chosen);
  AddServeCommand(app, chosen);
  AddListenCommand(app, chosen);
  AddCheckCommand(app, chosen);
  AddSubmitCommand(app, chosen);
  AddPassesCommand(app, chosen);
  AddExplainCommand(app, chosen);
  AddDefinitionsCommand(app, chosen);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }
  try {
    return chosen ? chosen() : kExitUsage;
  } catch (const Interrupted& e) {
    return InterruptedStatus(e.signal_number());
  } catch (const std::exception& e) {
    // A read or write that a stop signal cut short is the signal's doing.
    if (const int s = StopSignals::Caught(); s != 0) {
      NoteStopping(s);
      return InterruptedStatus(s);
    }
    PrintError(e.what());
    return kExitInputError;
  }
}
