// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm: the decoder's command-line twin. It reads recordings through the
// same readers and the same TelemetrySession as the window.
#include <cstdio>
#include <exception>
#include <optional>

#include "app/version.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/stop_signals.h"

int main(int argc, char** argv) {
  using namespace quorvel::tlm;
  CommandLine line{"QUORVEL-4 housekeeping telemetry from the command line", "quorvel-tlm"};
  line.RequireSubcommand();
  line.SetVersionFlag("--version", quorvel::VersionLine("quorvel-tlm"),
                      "Print the program's name and version, then exit");
  CommandRunner chosen;
  Command& program = line.program();
  AddDecodeCommand(program, chosen);
  AddSummaryCommand(program, chosen);
  AddServeCommand(program, chosen);
  AddListenCommand(program, chosen);
  AddCheckCommand(program, chosen);
  AddSubmitCommand(program, chosen);
  AddPassesCommand(program, chosen);
  AddExplainCommand(program, chosen);
  AddDefinitionsCommand(program, chosen);

  // The help and the version end the program here with status 0, a usage
  // error with kExitUsage.
  if (const std::optional<int> end = line.Parse(argc, argv)) return *end == 0 ? kExitOk : kExitUsage;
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
