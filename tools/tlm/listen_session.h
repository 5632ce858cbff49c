// SPDX-License-Identifier: GPL-3.0-or-later
// The live link without a window: quorvel-tlm listen connects to a KISS server
// through the same KissTcpLink and TelemetrySession as the window, and writes
// every record to a CSV file (or standard output) as it arrives, so a headless
// ground station records a whole pass.
//
// The CSV has the window's export lines. The header is written once the link
// is connected; after every arrival its records are written and flushed, so
// the file is complete up to the last record whenever the run stops. A stop
// comes after --count records, after --idle seconds without a block, when the
// server closes the connection, or on Ctrl-C (SIGINT), SIGTERM or SIGHUP. With
// reconnection the link connects again after every drop, and only the count,
// the idle time (counted from the last block, across reconnections) or a
// signal end the run. The link states are reported on standard error as they
// change. --kiss-out keeps every frame received, with its receive time, in a
// capture file (output/capture_writer.h); --sids-url shares every data frame
// with the SatNOGS database, with the receive time the capture gives it;
// --limits raises alarms on the records, told by --alarm-log and --on-alarm.
// When one output cannot be written (the CSV, the capture, the alarm log) the
// others go on, and the run ends with status 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "decode/limits.h"
#include "input/link_defaults.h"
#include "output/line_protocol.h"
#include "output/sids_sender.h"

namespace quorvel {
class AlarmRoad;
class LiveRoad;
}  // namespace quorvel

namespace quorvel::tlm {

struct ListenSettings {
  std::string host = kDefaultLinkHost;
  int port = kDefaultLinkPort;
  std::string csv = "-";               // "-": standard output
  std::optional<std::uint64_t> count;  // stop after this many records
  std::optional<double> idle_seconds;  // stop after this long without a block
  char decimal_separator = '.';
  // InfluxDB output: every record also sent as a point (tools/tlm/influx_output.h).
  std::optional<std::string> influx_url;
  std::string station;
  TimestampPrecision precision = TimestampPrecision::kSeconds;  // the URL's
  bool write_csv = true;                // false: points only (--influx-url without --csv)
  bool iso_times = false;               // rx_utc and onboard_utc before the usual fields
  std::optional<std::string> kiss_out;  // a raw capture appended to this file
  // SatNOGS DB output: every data frame also sent (tools/tlm/sids_output.h).
  std::optional<SidsSender::Options> sids;
  // Alarms (decode/alarm_watch.h), with --limits: every live record against
  // these limits, events after `alarm_persistence` records running, to the
  // alarm log (tools/tlm/alarm_log.h) and the alarm command
  // (tools/tlm/alarm_commands.h).
  std::optional<LimitsTable> limits;
  int alarm_persistence = 1;
  std::optional<std::string> alarm_log;
  std::optional<std::string> on_alarm;
  int reconnect_seconds = 0;  // 0: the first drop ends the run
  int connect_timeout_seconds = 10;
  // What the packets hold (none: the built-in definition).
  std::shared_ptr<const Definition> definition;
};

// What an output of listen plugs into: the link's road, and the alarms its
// records raise (none without --limits).
struct ListenRoads {
  LiveRoad& live;
  AlarmRoad* alarms = nullptr;
};

struct ListenOutcome {
  int exit_code = 0;  // kExitOk, or kExitInputError when the link failed or the CSV could not be written
  std::uint64_t records = 0;
  std::uint64_t blocks = 0;
};

// Runs the link until one of the stops; needs no QCoreApplication of its own
// (it makes one when there is none).
ListenOutcome RunListen(const ListenSettings& settings);

}  // namespace quorvel::tlm
