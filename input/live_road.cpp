// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/live_road.h"

#include <algorithm>

namespace quorvel {

// The link is both the sender and the context of this connection, so Qt drops the connection when
// the link is destroyed; the destructor drops it too, for a road that goes first.
LiveRoad::LiveRoad(KissTcpLink& link, TelemetrySession& session) : link_(link), records_(session) {
  blocks_connection_ = QObject::connect(&link_, &KissTcpLink::blocksArrived, &link_,
                                        [this](const BlockList& b) { TakeBlocks(b); });
}

LiveRoad::~LiveRoad() {
  QObject::disconnect(blocks_connection_);
  QObject::disconnect(frames_connection_);
}

void LiveRoad::Plug(ArrivalOutput& output) {
  // An output plugged in twice is kept once, so it never takes the same arrival twice.
  if (std::find(arrival_outputs_.begin(), arrival_outputs_.end(), &output) != arrival_outputs_.end()) return;
  arrival_outputs_.push_back(&output);
  // Only the first output connects framesArrived, and the link emits it only while something
  // listens, so with no outputs plugged in the link keeps no raw frames.
  if (arrival_outputs_.size() == 1) {
    frames_connection_ = QObject::connect(&link_, &KissTcpLink::framesArrived, &link_,
                                          [this](const RawArrival& a) { OnFrames(a); });
  }
}

void LiveRoad::Unplug(ArrivalOutput& output) {
  std::erase(arrival_outputs_, &output);
  if (arrival_outputs_.empty()) QObject::disconnect(frames_connection_);
}

void LiveRoad::OnFrames(const RawArrival& arrival) {
  // A halted road hands on no raw frames either, so a capture stops together with the records.
  if (records_.halted()) return;
  for (ArrivalOutput* output : arrival_outputs_) output->TakeArrival(arrival);
}

void LiveRoad::TakeBlocks(const BlockList& blocks) {
  // The records take the arrival's receive time, the one a capture keeps.
  records_.TakeArrival(blocks, link_.lastArrivalMillis());
}

}  // namespace quorvel
