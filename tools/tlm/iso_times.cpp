#include "tools/tlm/iso_times.h"

#include <string_view>

#include "decode/csv_format.h"

namespace quorvel::tlm {

void AppendIsoTimesHeader(std::string& out) {
  out += "rx_utc";
  out += kCsvSeparator;
  out += "onboard_utc";
  out += kCsvSeparator;
}

void AppendIsoTimes(std::string& out, const TelemetryRecord& record) {
  const std::string_view rx = record.RxTime;
  if (rx.size() == 23 && rx[10] == ' ') {
    out.append(rx.substr(0, 10));
    out += 'T';
    out.append(rx.substr(11));
    out += 'Z';
  }
  out += kCsvSeparator;
  const std::string_view obc = record.ObcTime;  // dd.MM.yyyy HH:mm:ss
  if (obc.size() == 19 && obc[2] == '.' && obc[5] == '.' && obc[10] == ' ') {
    out.append(obc.substr(6, 4));
    out += '-';
    out.append(obc.substr(3, 2));
    out += '-';
    out.append(obc.substr(0, 2));
    out += 'T';
    out.append(obc.substr(11, 8));
    out += 'Z';
  }
  out += kCsvSeparator;
}

}  // namespace quorvel::tlm
