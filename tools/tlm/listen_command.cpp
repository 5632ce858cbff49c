// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm listen [--host H] [--port P] [--csv OUT] [--count N] [--idle S]:
// the live link without a window, every record written to CSV as it arrives.
#include <memory>
#include <optional>
#include <string>

#include "decode/alarm_watch.h"
#include "decode/limits.h"
#include "output/line_protocol.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/decimal_separator.h"
#include "tools/tlm/definition_option.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/influx_output.h"
#include "tools/tlm/listen_session.h"
#include "tools/tlm/option_checks.h"
#include "tools/tlm/sids_output.h"

namespace quorvel::tlm {

namespace {

// 2000000 s is 2,000,000,000 ms, which still fits under INT_MAX (2,147,483,647), the limit the
// idle timer's interval is clamped to.
constexpr double kMaxIdleSeconds = 2000000;

// Option values bound at parse time: `settings` goes to RunListen as it is, and the optional
// fields are checked or combined into it only once the command has been chosen.
struct ListenOptions {
  ListenSettings settings;
  std::optional<std::string> limits;
  std::optional<int> alarm_persistence;
  std::optional<std::string> decimal_separator;
  std::optional<std::string> station;
  SidsOptions sids;
  std::string definitions;
};

// The limits and what is done with their alarms go together: limits without
// an alarm output would watch for nothing, and an alarm output without limits
// would never hear of one.
bool TakeAlarmOptions(ListenOptions& options) {
  // Fills `s.limits` and `s.alarm_persistence` only when --limits is given; otherwise they keep
  // their defaults.
  ListenSettings& s = options.settings;
  const bool alarm_output = s.alarm_log || s.on_alarm;
  if (!options.limits) {
    if (alarm_output || options.alarm_persistence) {
      // Names the first alarm option given, in the order --alarm-log, --on-alarm,
      // --alarm-persistence.
      PrintError(std::string(s.alarm_log  ? "--alarm-log"
                             : s.on_alarm ? "--on-alarm"
                                          : "--alarm-persistence") +
                 " acts on alarms: give the limits with --limits");
      return false;
    }
    return true;
  }
  if (!alarm_output) {
    PrintError("--limits raises alarms: say where they go with --alarm-log or --on-alarm");
    return false;
  }
  if (s.on_alarm && s.on_alarm->empty()) {
    PrintError("--on-alarm: the command is empty");
    return false;
  }
  // Limits are checked against the channel count of the chosen definition, or of the built-in one
  // when there is none, so `s.definition` must be set before this runs.
  LimitsParseResult parsed = ParseLimitsFile(
      *options.limits, s.definition ? s.definition->channelCount() : BuiltInDefinition().channelCount());
  if (!parsed.ok()) {
    PrintError(parsed.error);
    return false;
  }
  s.limits = std::move(*parsed.table);
  // The default persistence applies only here, once limits are known to be in use.
  s.alarm_persistence = options.alarm_persistence.value_or(AlarmWatch::kDefaultPersistence);
  return true;
}

}  // namespace

void AddListenCommand(Command& program, CommandRunner& chosen) {
  // Shared, because the option bindings and the lambdas below all refer to it after this function
  // has returned.
  auto options = std::make_shared<ListenOptions>();
  ListenSettings& s = options->settings;
  Command cmd = program.AddSubcommand(
      "listen",
      "Record the live link: connect to a KISS server as the window's \"TCP client\" does and write every "
      "record to CSV as it arrives");
  cmd.SetFooter(
      "The header is written once connected; each arrival's records are written and flushed at once. The "
      "run stops after --count records, after --idle seconds without a block, when the server closes the "
      "connection, or on Ctrl-C (SIGTERM, SIGHUP), with the CSV complete up to its last record. Link states "
      "are reported on "
      "standard error. Exit status: 0 on a normal stop, 1 when the connection fails or the CSV cannot be "
      "written, 2 on a usage error.");
  cmd.AddOption("--host", s.host, "KISS server: host name or address").ShowDefault();
  cmd.AddOption("--port", s.port, "KISS server's TCP port").CheckRange(1, 65535).ShowDefault();
  cmd.AddOption("--csv", s.csv, "Where to write the CSV; \"-\" for standard output")
      .TypeName("OUT")
      .ShowDefault();
  cmd.AddOption("--count", s.count, "Stop after this many records").TypeName("N").Check(WholeNumberFrom(1));
  // The idle timer counts milliseconds in 31 bits: about 24 days at most.
  cmd.AddOption("--idle", s.idle_seconds, "Stop after this many seconds without a block")
      .TypeName("SECONDS")
      .Check(NumberWithin(0, kMaxIdleSeconds, true));
  cmd.AddOption("--influx-url", s.influx_url,
                "Also send every record as an InfluxDB point to this write URL (e.g. "
                "http://127.0.0.1:8086/write?db=quorvel); a token comes from QUORVEL_INFLUX_TOKEN")
      .TypeName("URL");
  cmd.AddOption("--station", options->station,
                "The station tag of InfluxDB points (default: this machine's host name)")
      .TypeName("NAME");
  cmd.AddOption("--connect-timeout", s.connect_timeout_seconds,
                "Give up a connection attempt after this many seconds")
      .TypeName("SECONDS")
      .CheckRange(1, 86400)
      .ShowDefault();
  cmd.AddOption("--reconnect", s.reconnect_seconds,
                "After the server closes or the connection fails, wait this many seconds and connect "
                "again; the run then stops only on --count, --idle or a signal")
      .TypeName("SECONDS")
      .CheckRange(1, 86400);
  cmd.AddOption("--kiss-out", s.kiss_out,
                "Append every frame received, with its receive time, to this KISS capture file")
      .TypeName("FILE");
  cmd.AddFlag("--iso-times", s.iso_times,
              "Put the receive time (rx_utc) and the onboard time (onboard_utc) as ISO 8601 UTC before "
              "each line's fields");
  cmd.AddOption("--limits", options->limits,
                "Raise alarms on live records against this limits file (one channel a line); with "
                "--alarm-log or --on-alarm")
      .TypeName("LIMITS");
  cmd.AddOption("--alarm-persistence", options->alarm_persistence,
                "An alarm is raised, changed or cleared once the new limit state has held for this many "
                "records running (default 1)")
      .TypeName("N")
      .CheckRange(AlarmWatch::kMinPersistence, AlarmWatch::kMaxPersistence);
  cmd.AddOption("--alarm-log", s.alarm_log,
                "Append one line per alarm event to this file "
                "(rx_utc;record;channel;name;state;value;limit;event), written at once")
      .TypeName("FILE");
  cmd.AddOption("--on-alarm", s.on_alarm,
                "Run /bin/sh -c COMMAND once per alarm event, the event in its environment "
                "(QUORVEL_ALARM_EVENT, _STATE, _CHANNEL, _NAME, _VALUE, _LIMIT, _RECORD, _RX_UTC); at most "
                "4 at a time, each stopped after 30 s")
      .TypeName("COMMAND");
  AddSidsOptions(cmd, options->sids);
  AddDecimalSeparatorOption(cmd, options->decimal_separator);
  AddDefinitionsOption(cmd, options->definitions);
  // The work is deferred: this only sets `chosen`, which the caller runs after parsing. Each check
  // that follows ends in kExitUsage before anything connects.
  cmd.OnChosen([options, &chosen, cmd] {
    // Counted now, because `s.csv` defaults to "-" and cannot tell a given standard output from
    // the default.
    const bool csv_given = cmd.Count("--csv") > 0;
    chosen = [options, csv_given] {
      ListenSettings& s = options->settings;
      // The definition comes first, because TakeAlarmOptions reads its channel count.
      s.definition = ChosenDefinition(options->definitions);
      if (!s.definition) return kExitUsage;
      if (options->station && !s.influx_url) {
        PrintError("--station names the station of InfluxDB points: use it with --influx-url");
        return kExitUsage;
      }
      std::string error;
      // Besides the check, this sets `s.precision` from the URL's precision.
      if (s.influx_url && !InfluxOutput::CheckSettings(*s.influx_url, s.precision, &error)) {
        PrintError(error);
        return kExitUsage;
      }
      if (!CheckSidsOptions(options->sids, s.sids)) return kExitUsage;
      if (!TakeAlarmOptions(*options)) return kExitUsage;
      // The host name is the default station, and it is checked only when points will carry it.
      s.station = options->station.value_or(DefaultStationName());
      if (s.influx_url && !CheckStationName(s.station)) return kExitUsage;
      // The CSV is skipped only when points are sent and --csv was not given. For example,
      // --influx-url alone sends points only, while --influx-url --csv - does both.
      s.write_csv = !s.influx_url || csv_given;
      options->settings.decimal_separator = ChosenDecimalSeparator(options->decimal_separator);
      // RunListen's exit code becomes the command's status: 0 on a normal stop, 1 on a link or
      // output failure.
      return RunListen(options->settings).exit_code;
    };
  });
}

}  // namespace quorvel::tlm
