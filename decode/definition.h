// SPDX-License-Identifier: GPL-3.0-or-later
// A telemetry definition: what the 126-byte (1008-bit) housekeeping packet
// holds, channel by channel, in the order of a record's values (the CSV's
// columns). The QUORVEL-4 definition is built into the programs; a station
// may name another file that describes a corrected calibration sheet or a
// sister satellite's layout. Everything that reads a record's values (the
// decoder, the panel, the CSV header, the report, limits, InfluxDB fields,
// the command-line tool) takes them from the definition in use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decode/telemetry.h"

namespace quorvel {

inline constexpr int kPacketBits = static_cast<int>(kPacketSize) * 8;  // 1008

// How a channel's value is shown in the panel, the CSV and the report.
enum class ValueDisplay {
  kDecimals,     // rounded to `decimals` places; 0 rounds an exact half to even
  kSwitch,       // "True" when the value is not 0, else "False"
  kOnboardTime,  // the onboard clock: seconds since 2000-01-01 00:00:00
  kStates,       // the text of a value from the channel's state list
};

// One entry of a state list: the text shown for a value.
struct StateText {
  std::int64_t value = 0;
  std::string text;
  friend bool operator==(const StateText&, const StateText&) = default;
};

struct ChannelDefinition {
  std::string caption;         // panel, CSV header, report
  std::string unit;            // UTF-8 ("°C"); empty for none
  int first_bit = 1;           // 1-based bit of the packet, most significant first
  int bits = 1;                // 1..32
  bool is_signed = false;      // two's complement over `bits`
  bool little_endian = false;  // only byte-aligned fields of 16, 24 or 32 bits
  // Linear calibration, value = raw * scale + offset, unless poly is given:
  // value = poly[0] + poly[1] * raw + poly[2] * raw^2 + ...
  double scale = 1;
  double offset = 0;
  std::vector<double> poly;
  ValueDisplay display = ValueDisplay::kDecimals;
  int decimals = 2;               // for kDecimals: 0..9
  std::vector<StateText> states;  // for kStates, ascending by value
  // For kStates: the text of any value the list does not hold; without it
  // such a value shows as a whole number.
  std::optional<std::string> other_state;

  friend bool operator==(const ChannelDefinition&, const ChannelDefinition&) = default;
};

// A checked definition. Its channels are read through ChannelIndex values
// made with FromNumber or Channels(), which are always within its count.
class Definition {
 public:
  // Takes channels that passed CheckDefinition (1..kMaxChannels of them);
  // throws std::invalid_argument with CheckDefinition's message otherwise.
  Definition(std::string name, std::string version, std::vector<ChannelDefinition> channels);

  const std::string& name() const { return name_; }
  const std::string& version() const { return version_; }
  int channelCount() const { return static_cast<int>(channels_.size()); }
  // Every channel in order: for (ChannelIndex k : def.Channels()) ...
  ChannelRange Channels() const { return ChannelRange(channelCount()); }
  std::span<const ChannelDefinition> channels() const { return channels_; }
  const ChannelDefinition& channel(ChannelIndex k) const { return channels_[k]; }

  // The channel of a number from outside (a limits file, a setting, a click),
  // or nothing when this definition has no such channel.
  std::optional<ChannelIndex> FromNumber(std::int64_t number) const;

  // The channel's name outside the window: the caption, then, when it has a
  // unit, a blank and the unit in parentheses ("Battery #0 (V)"). Distinct
  // within a checked definition.
  const std::string& ChannelName(ChannelIndex k) const { return names_[k]; }
  std::span<const std::string> ChannelNames() const { return names_; }
  // The channel whose name is `name`, if any.
  std::optional<ChannelIndex> FindByName(std::string_view name) const;

  // The onboard clock's channel (display kOnboardTime), if the definition has one.
  std::optional<ChannelIndex> onboardTimeChannel() const { return onboard_time_; }

  // Every channel's calibrated value of one packet (at least kPacketSize
  // bytes; values holds channelCount() places). The hot path: no allocation.
  void DecodeValues(ByteView packet, std::span<double> values) const;
  // Channel k's raw field (signed where the channel is).
  std::int64_t RawValue(ByteView packet, ChannelIndex k) const;
  // Channel k's calibration applied to a raw value.
  double Calibrate(ChannelIndex k, std::int64_t raw) const;
  // Channel k's value as the panel, the CSV and the report show it, with the
  // given decimal separator.
  std::string DisplayText(ChannelIndex k, double value, char decimal_separator) const;

  friend bool operator==(const Definition& a, const Definition& b) {
    return a.name_ == b.name_ && a.version_ == b.version_ && a.channels_ == b.channels_;
  }

 private:
  // Where channel k's field lies and how its raw value becomes a value,
  // worked out once when the definition is made (free to change: private).
  struct FieldPlan {
    std::uint32_t byte = 0;   // first byte of the 64-bit load
    std::uint32_t shift = 0;  // right shift bringing the field's last bit to bit 0
    std::uint64_t mask = 0;
    std::uint64_t sign_bit = 0;  // of a signed field, else 0
    double scale = 1;
    double offset = 0;
  };
  static std::int64_t ReadField(const std::uint8_t* packet, const FieldPlan& f, int little_endian_bits);
  std::int64_t Raw(const std::uint8_t* packet, std::size_t k) const;
  double CalibrateSlow(std::size_t k, std::int64_t raw) const;
  std::string name_;
  std::string version_;
  std::vector<ChannelDefinition> channels_;
  std::vector<std::string> names_;
  std::optional<ChannelIndex> onboard_time_;
  // One plan a channel; DecodeValues reads every channel through it as if
  // it were big-endian and linear, without a branch, then reads the
  // channels that are not (little-endian or polynomial) again the slow way.
  std::vector<FieldPlan> plan_;
  std::vector<std::uint32_t> slow_;
};

// What is wrong with a definition's channels, or an empty text when nothing
// is: a count outside 1..kMaxChannels, an empty caption, a line break or
// other control character in a caption, unit or state text (every output
// writes them on one line), bits outside 1..32, a first bit outside 1..1008
// or a field that does not end within the 1008 bits, little_endian on a
// field that is not byte-aligned with 16, 24 or 32 bits, a scale, offset or
// poly coefficient that is not finite, poly together with a scale other than
// 1 or an offset other than 0, decimals outside 0..9, display kStates without
// any state, states on a channel not displayed as kStates, two onboard-time
// channels, an empty state text, a repeated state value or states out of
// ascending order, a repeated channel name. The message names the channel by
// its index and caption: `channel 4 ("Battery #0"): bits must be 1..32, not 40`.
// (The file reader checks the same things and says where in the file.)
std::string CheckDefinition(std::span<const ChannelDefinition> channels);

// Whether a text may stand in a definition (a caption, unit, state text,
// name or version): UTF-8 without line breaks or other control characters,
// since every output writes it on one line.
bool IsDefinitionText(std::string_view text);

// The first thing CheckDefinition finds wrong, with where it lies: the
// channel's index (-1 for the definition as a whole: its count), the key of
// the file that holds the fault ("bits", "states", ...; empty for the count)
// and the message without the channel's name.
struct DefinitionProblem {
  int channel = -1;
  std::string key;
  std::string message;
};
std::optional<DefinitionProblem> FindDefinitionProblem(std::span<const ChannelDefinition> channels);
// What is wrong with one channel on its own (channel is -1 in the answer).
std::optional<DefinitionProblem> FindChannelProblem(const ChannelDefinition& channel);

// The QUORVEL-4 housekeeping definition the programs carry built in.
const Definition& BuiltInDefinition();
// Its text, the shipped definitions/quorvel4.toml byte for byte, embedded
// when building.
std::string_view BuiltInDefinitionText();

}  // namespace quorvel
