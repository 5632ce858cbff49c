// SPDX-License-Identifier: GPL-3.0-or-later
#include <utility>

#include "decode/channel_table.h"
#include "decode/definition.h"

namespace quorvel {

namespace {

std::vector<StateText> StatesOf(std::initializer_list<const char*> texts) {
  std::vector<StateText> states;
  std::int64_t value = 0;
  for (const char* text : texts) states.push_back({value++, text});
  return states;
}

ChannelDefinition FromRow(const ChannelInfo& row) {
  ChannelDefinition c;
  c.caption = std::string(row.caption);
  c.unit = std::string(row.unit);
  c.first_bit = row.first_bit;
  c.bits = row.bits;
  c.is_signed = IsSignedField(row.bits);
  c.scale = row.scale;
  c.offset = row.offset;
  switch (row.form) {
    case DisplayForm::kTwoDecimals:
      break;
    case DisplayForm::kWholeNumber:
      c.decimals = 0;
      break;
    case DisplayForm::kSwitch:
      c.display = ValueDisplay::kSwitch;
      break;
    case DisplayForm::kOnboardDate:
      c.display = ValueDisplay::kOnboardTime;
      break;
    case DisplayForm::kTransmitRate:
      c.display = ValueDisplay::kStates;
      c.states = {{0, "4800"}};
      c.other_state = "9600";
      break;
    case DisplayForm::kCommunicationMode:
      c.display = ValueDisplay::kStates;
      c.states = StatesOf({"PAUSE0", "PAUSE1", "LIST0", "LIST01", "TRX0", "TRX1", "BEAC0", "BEAC1"});
      break;
    case DisplayForm::kSatelliteMode:
      c.display = ValueDisplay::kStates;
      c.states = StatesOf({"SAFE", "STB", "LEOP", "ACT"});
      break;
  }
  return c;
}

}  // namespace

const Definition& BuiltInDefinition() {
  static const Definition kBuiltIn = [] {
    std::vector<ChannelDefinition> channels;
    for (const ChannelInfo& row : kChannelTable) channels.push_back(FromRow(row));
    return Definition("QUORVEL-4 housekeeping", "2018-02-25", std::move(channels));
  }();
  return kBuiltIn;
}

}  // namespace quorvel
