// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/definition.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "decode/value_text.h"

namespace quorvel {

namespace {

// Every field is cut out of one unaligned 64-bit big-endian load. A field of
// at most 32 bits starts at most 7 bits into its first byte, so the 64 bits
// from that byte hold it; near the packet's end the load starts earlier (at
// the last byte from which 8 bytes remain), which still holds the field since
// it ends within the 1008 bits. No load ever reads past the packet.
constexpr std::uint32_t kLastLoadByte = static_cast<std::uint32_t>(kPacketSize) - 8;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A char is read as unsigned, so UTF-8 bytes 0x80 and above pass. Only the C0 controls below 0x20
// and DEL (0x7F) count.
bool HasLineBreakOrControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

bool IsDefinitionText(std::string_view text) {
  // UTF-8: each lead byte announces its continuation bytes; overlong forms,
  // surrogates and code points past U+10FFFF are refused.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Any control byte ends the check with false, so a text holding a line break or tab is refused
    // here just like invalid UTF-8.
    if (c < 0x20 || c == 0x7F) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    int more = 0;
    std::uint32_t cp = 0;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so the two-byte lead range begins at
    // 0xC2. Bytes 0x80..0xC1 (stray continuations) and 0xF5..0xFF fall to the else branch.
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1, cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2, cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3, cp = c & 0x07u;
    } else {
      return false;
    }
    // The lead byte's `more` continuation bytes end at index i + more, which must lie below
    // text.size(). A sequence cut off by the end of the text is therefore refused.
    if (i + static_cast<std::size_t>(more) >= text.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const auto d = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      // Every continuation byte must have the form 10xxxxxx; its six low bits are shifted onto the
      // code point being built.
      if ((d & 0xC0u) != 0x80u) return false;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    // Example: E0 80 80 decodes to 0, below 0x800, so this overlong three-byte form is refused. ED
    // A0 80 decodes to 0xD800, a surrogate. F4 90 80 80 decodes past 0x10FFFF.
    if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

namespace {

// This is the same caption-plus-unit rule as the header's ChannelName. FindDefinitionProblem
// requires this string to be distinct across the channels.
std::string NameOf(const ChannelDefinition& c) {
  if (c.unit.empty()) return c.caption;
  return c.caption + " (" + c.unit + ")";
}

std::string ChannelProblemText(const DefinitionProblem& p, std::span<const ChannelDefinition> channels) {
  // A problem of the whole definition (channel -1) has no channel to name. Otherwise p.channel
  // must be an index into `channels`, as FindDefinitionProblem sets it.
  if (p.channel < 0) return p.message;
  return "channel " + std::to_string(p.channel) + " (" +
         Quoted(channels[static_cast<std::size_t>(p.channel)].caption) + "): " + p.message;
}

// Text of a value with the decimals of a kDecimals channel.
std::string DecimalsDisplayText(double v, int decimals, char decimal_separator) {
  // Zero decimals goes through WholeNumberText instead of DecimalsText with 0 places, so an exact
  // half is rounded the whole-number way.
  if (decimals == 0) return WholeNumberText(v);
  return DecimalsText(v, decimals, decimal_separator);
}

}  // namespace

std::optional<DefinitionProblem> FindChannelProblem(const ChannelDefinition& c) {
  // Every problem found here carries channel -1; FindDefinitionProblem writes in the index. The
  // checks run in a fixed order and the first one that fails is the one reported.
  auto problem = [](std::string key, std::string message) {
    return DefinitionProblem{-1, std::move(key), std::move(message)};
  };
  if (c.caption.empty()) return problem("caption", "the caption is empty");
  // The control check comes before the UTF-8 check, so a line break gets its own message, although
  // IsDefinitionText would refuse it too.
  if (HasLineBreakOrControl(c.caption)) {
    return problem("caption", "the caption holds a line break or control character");
  }
  if (!IsDefinitionText(c.caption)) return problem("caption", "the caption is not UTF-8");
  // An empty unit passes both checks, since neither finds anything wrong in an empty text.
  if (HasLineBreakOrControl(c.unit))
    return problem("unit", "the unit holds a line break or control character");
  if (!IsDefinitionText(c.unit)) return problem("unit", "the unit is not UTF-8");
  if (c.bits < 1 || c.bits > 32) return problem("bits", "bits must be 1..32, not " + std::to_string(c.bits));
  // The width is checked first, so c.bits is 1..32 by the time the field's end is computed below.
  if (c.first_bit < 1 || c.first_bit > kPacketBits) {
    return problem("bit",
                   "bit must be 1.." + std::to_string(kPacketBits) + ", not " + std::to_string(c.first_bit));
  }
  // Example: first_bit 1001 with 8 bits ends at bit 1008, the packet's last, and passes. With 9
  // bits it would end at 1009 and is refused.
  const int last_bit = c.first_bit + c.bits - 1;
  if (last_bit > kPacketBits) {
    return problem("bits", "the field ends at bit " + std::to_string(last_bit) + ", past the packet's " +
                               std::to_string(kPacketBits) + " bits");
  }
  // Byte-aligned means first_bit is 1, 9, 17, ... so that (first_bit - 1) divides by 8. Only whole
  // 2-, 3- or 4-byte fields can be byte-swapped.
  if (c.little_endian && ((c.first_bit - 1) % 8 != 0 || (c.bits != 16 && c.bits != 24 && c.bits != 32))) {
    return problem("little_endian",
                   "little_endian needs a byte-aligned field of 16, 24 or 32 bits (the field starts at bit " +
                       std::to_string(c.first_bit) + " with " + std::to_string(c.bits) + " bits)");
  }
  if (!std::isfinite(c.scale)) return problem("scale", "scale is not a finite number");
  if (!std::isfinite(c.offset)) return problem("offset", "offset is not a finite number");
  if (std::any_of(c.poly.begin(), c.poly.end(), [](double x) { return !std::isfinite(x); })) {
    return problem("poly", "poly holds a number that is not finite");
  }
  // A poly beside the default scale 1 and offset 0 is accepted. CalibrateSlow ignores scale and
  // offset once poly is given, so any other value beside a poly is refused.
  if (!c.poly.empty() && (c.scale != 1 || c.offset != 0)) {
    return problem("poly", "poly replaces scale and offset; give one or the other");
  }
  if (c.decimals < 0 || c.decimals > 9) {
    return problem("decimals", "decimals must be 0..9, not " + std::to_string(c.decimals));
  }
  // An other_state alone, with no numbered states, already counts as a states table.
  const bool has_states = !c.states.empty() || c.other_state.has_value();
  if (c.display == ValueDisplay::kStates && !has_states) {
    return problem("display", "display \"states\" needs a states table");
  }
  if (c.display != ValueDisplay::kStates && has_states) {
    return problem("states", "states are shown only with display = \"states\"");
  }
  for (std::size_t i = 0; i < c.states.size(); ++i) {
    const StateText& s = c.states[i];
    if (s.text.empty())
      return problem("states", "the text of state " + std::to_string(s.value) + " is empty");
    if (HasLineBreakOrControl(s.text)) {
      return problem("states", "the text of state " + std::to_string(s.value) +
                                   " holds a line break or control character");
    }
    if (!IsDefinitionText(s.text))
      return problem("states", "the text of state " + std::to_string(s.value) + " is not UTF-8");
    // The states must be strictly ascending. Equal neighbours get the "given twice" message, and a
    // descending pair gets the order message.
    if (i > 0 && c.states[i - 1].value >= s.value) {
      return problem("states", c.states[i - 1].value == s.value
                                   ? "state " + std::to_string(s.value) + " is given twice"
                                   : "the states are not in ascending order of their values");
    }
  }
  if (c.other_state) {
    if (c.other_state->empty()) return problem("states", "the text of state \"*\" is empty");
    if (HasLineBreakOrControl(*c.other_state)) {
      return problem("states", "the text of state \"*\" holds a line break or control character");
    }
    if (!IsDefinitionText(*c.other_state)) return problem("states", "the text of state \"*\" is not UTF-8");
  }
  return std::nullopt;
}

std::optional<DefinitionProblem> FindDefinitionProblem(std::span<const ChannelDefinition> channels) {
  // An empty list is refused before any channel is looked at, and so is one longer than
  // kMaxChannels.
  if (channels.empty()) return DefinitionProblem{-1, "", "a definition needs at least one channel"};
  if (channels.size() > static_cast<std::size_t>(kMaxChannels)) {
    return DefinitionProblem{-1, "",
                             "a definition holds at most " + std::to_string(kMaxChannels) +
                                 " channels, not " + std::to_string(channels.size())};
  }
  // The map goes from each name to the first channel that had it, so a duplicate's message can
  // name the earlier channel.
  std::unordered_map<std::string, int> names;
  int onboard_time = -1;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const ChannelDefinition& c = channels[i];
    const int k = static_cast<int>(i);
    // FindChannelProblem returns channel -1; the index of the faulty channel is written in here
    // before returning.
    if (std::optional<DefinitionProblem> p = FindChannelProblem(c)) {
      p->channel = k;
      return p;
    }
    if (c.display == ValueDisplay::kOnboardTime) {
      if (onboard_time >= 0) {
        return DefinitionProblem{k, "display",
                                 "a second onboard-time channel (channel " + std::to_string(onboard_time) +
                                     " is the onboard time)"};
      }
      onboard_time = k;
    }
    // On a duplicate, emplace keeps the first entry and `at` points to it. The key reported is
    // "caption" for a channel without a unit, else "unit", since both make up the name.
    const auto [at, added] = names.emplace(NameOf(c), k);
    if (!added) {
      return DefinitionProblem{
          k, c.unit.empty() ? "caption" : "unit",
          "its name " + Quoted(at->first) + " is channel " + std::to_string(at->second) + "'s too"};
    }
  }
  return std::nullopt;
}

std::string CheckDefinition(std::span<const ChannelDefinition> channels) {
  const std::optional<DefinitionProblem> p = FindDefinitionProblem(channels);
  if (!p) return {};
  return ChannelProblemText(*p, channels);
}

Definition::Definition(std::string name, std::string version, std::vector<ChannelDefinition> channels)
    : name_(std::move(name)), version_(std::move(version)), channels_(std::move(channels)) {
  // The check comes first, so every plan below is built from fields with 1..32 bits that end
  // within the packet.
  if (std::string problem = CheckDefinition(channels_); !problem.empty())
    throw std::invalid_argument(problem);
  names_.reserve(channels_.size());
  plan_.reserve(channels_.size());
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    const ChannelDefinition& c = channels_[i];
    names_.push_back(NameOf(c));
    // The check above allows at most one channel with display kOnboardTime, so this is set at most
    // once.
    if (c.display == ValueDisplay::kOnboardTime) onboard_time_ = ChannelIndex::FromNumber(i, channelCount());

    FieldPlan f;
    const int bit0 = c.first_bit - 1;
    // Example: first_bit 1001 gives bit0 1000 and byte 125, past kLastLoadByte 118 (126 - 8), so
    // the load starts at byte 118 instead.
    f.byte = std::min(static_cast<std::uint32_t>(bit0 / 8), kLastLoadByte);
    // shift is the count of loaded bits after the field's last bit. Example: first_bit 1 with 8
    // bits gives byte 0 and shift 64 - 8 = 56. First_bit 1001 with 8 bits gives 64 - (1000 + 8 -
    // 944) = 0.
    f.shift = static_cast<std::uint32_t>(64 - (bit0 + c.bits - static_cast<int>(f.byte) * 8));
    // bits is at most 32, so the shift never reaches 64.
    f.mask = (std::uint64_t{1} << c.bits) - 1;
    // sign_bit stays 0 for an unsigned channel, so ReadField's subtraction leaves its raw value
    // unchanged.
    f.sign_bit = c.is_signed ? std::uint64_t{1} << (c.bits - 1) : 0;
    f.scale = c.scale;
    f.offset = c.offset;
    plan_.push_back(f);
    // Since i only grows, slow_ lists these channels in ascending order.
    if (c.little_endian || !c.poly.empty()) slow_.push_back(static_cast<std::uint32_t>(i));
  }
}

inline std::int64_t Definition::ReadField(const std::uint8_t* packet, const FieldPlan& f,
                                          int little_endian_bits) {
  std::uint64_t word;
  // memcpy gives an unaligned load without undefined behaviour. f.byte is at most kLastLoadByte,
  // so all 8 bytes lie within a packet of kPacketSize bytes.
  std::memcpy(&word, packet + f.byte, sizeof word);
  // The packet is big-endian, so on a little-endian host the word is reversed, putting the
  // packet's first loaded byte in the top 8 bits.
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  std::uint64_t raw = (word >> f.shift) & f.mask;
  if (little_endian_bits != 0) {
    // The field's bytes in the other order: the first byte is the least
    // significant one.
    raw = __builtin_bswap32(static_cast<std::uint32_t>(raw)) >> (32 - little_endian_bits);
  }
  // Without a branch: a set sign bit weighs -2^(bits-1) instead of +2^(bits-1).
  return static_cast<std::int64_t>(raw) - static_cast<std::int64_t>((raw & f.sign_bit) << 1);
}

std::int64_t Definition::Raw(const std::uint8_t* packet, std::size_t k) const {
  const ChannelDefinition& c = channels_[k];
  // Unlike the fast loop of DecodeValues, this passes the channel's true byte order: its width
  // when little-endian, else 0.
  return ReadField(packet, plan_[k], c.little_endian ? c.bits : 0);
}

double Definition::CalibrateSlow(std::size_t k, std::int64_t raw) const {
  const std::vector<double>& poly = channels_[k].poly;
  const double x = static_cast<double>(raw);
  // The linear case uses the plan's scale and offset, the same as the fast path. It serves
  // little-endian linear channels and Calibrate.
  if (poly.empty()) return x * plan_[k].scale + plan_[k].offset;
  // Horner's rule, from the highest power down.
  double value = 0;
  // Example: poly [1, 2, 3] at raw 2 gives 0*2+3 = 3, then 3*2+2 = 8, then 8*2+1 = 17, which is 1
  // + 2*2 + 3*4.
  for (auto c = poly.rbegin(); c != poly.rend(); ++c) value = value * x + *c;
  return value;
}

void Definition::DecodeValues(ByteView packet, std::span<double> values) const {
  // Only the first kPacketSize bytes are read, so a longer view is accepted.
  if (packet.size() < kPacketSize) {
    throw std::invalid_argument("a housekeeping packet has " + std::to_string(kPacketSize) + " bytes, got " +
                                std::to_string(packet.size()));
  }
  // values may hold more places than there are channels; places past channelCount() are left
  // untouched.
  if (values.size() < plan_.size()) {
    throw std::invalid_argument("values has " + std::to_string(values.size()) + " places for " +
                                std::to_string(plan_.size()) + " channels");
  }
  const std::uint8_t* bytes = packet.data();
  const std::size_t n = plan_.size();
  const FieldPlan* plan = plan_.data();
  double* out = values.data();
  for (std::size_t k = 0; k < n; ++k) {
    // This loop must run before the slow_ loop below. For little-endian or polynomial channels,
    // the value written here is overwritten there.
    out[k] = static_cast<double>(ReadField(bytes, plan[k], 0)) * plan[k].scale + plan[k].offset;
  }
  // Raw re-reads the field in the channel's byte order, and CalibrateSlow applies its poly, or the
  // plan's linear calibration when poly is empty.
  for (const std::uint32_t k : slow_) out[k] = CalibrateSlow(k, Raw(bytes, k));
}

std::int64_t Definition::RawValue(ByteView packet, ChannelIndex k) const {
  if (packet.size() < kPacketSize) {
    throw std::invalid_argument("a housekeeping packet has " + std::to_string(kPacketSize) + " bytes, got " +
                                std::to_string(packet.size()));
  }
  // k indexes channels_ and plan_ directly, so it must be one of this definition's indices, made
  // by FromNumber or Channels().
  return Raw(packet.data(), k);
}

// This is the same path as the slow channels of DecodeValues: poly when one is given, else the
// linear plan.
double Definition::Calibrate(ChannelIndex k, std::int64_t raw) const { return CalibrateSlow(k, raw); }

std::string Definition::DisplayText(ChannelIndex k, double value, char decimal_separator) const {
  const ChannelDefinition& c = channels_[k];
  switch (c.display) {
    case ValueDisplay::kDecimals:
      return DecimalsDisplayText(value, c.decimals, decimal_separator);
    case ValueDisplay::kSwitch:
      return SwitchText(value);
    case ValueDisplay::kOnboardTime:
      return OnboardDateText(value);
    case ValueDisplay::kStates: {
      // Only a value that is exactly a state's number takes its text: a value
      // between two states (a scaled channel) is "*" or a number, never a
      // neighbour's text.
      for (const StateText& s : c.states) {
        // The comparison is exact. Example: with scale 0.5, raw 3 gives 1.5, which equals no
        // integer state and falls to other_state or the whole number.
        if (value == static_cast<double>(s.value)) return s.text;
      }
      if (c.other_state) return *c.other_state;
      return WholeNumberText(value);
    }
  }
  // This is reached only for a display value outside the four enumerators handled above.
  return WholeNumberText(value);
}

std::optional<ChannelIndex> Definition::FromNumber(std::int64_t number) const {
  return ChannelIndex::FromNumber(number, channelCount());
}

std::optional<ChannelIndex> Definition::FindByName(std::string_view name) const {
  // A linear search. Names are distinct in a checked definition, so the first match is the only
  // one.
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return ChannelIndex::FromNumber(i, channelCount());
  }
  return std::nullopt;
}

}  // namespace quorvel
