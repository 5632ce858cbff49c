// SPDX-License-Identifier: GPL-3.0-or-later
// The live link's road: every arrival of a KissTcpLink goes, raw, to the
// arrival outputs plugged in (a capture, the SatNOGS DB), then its blocks
// through a RecordRoad into the session and on to the record outputs (CSV,
// InfluxDB points, the limits, the window's refresh).
//
//   KissTcpLink ──framesArrived──> ArrivalOutputs
//               ──blocksArrived──> RecordRoad ──> RecordOutputs
//
// The window and `quorvel-tlm listen` both run the link through one of these
// and only choose what to plug in.
#pragma once

#include <QMetaObject>
#include <vector>

#include "decode/record_road.h"
#include "input/frame.h"
#include "input/kiss_tcp_link.h"

namespace quorvel {

class LiveRoad {
 public:
  // link and session must outlive the road, and every output plugged in must
  // stay until it is unplugged or the road goes. Outputs are plugged and
  // unplugged between arrivals, never while they take one.
  LiveRoad(KissTcpLink& link, TelemetrySession& session);
  ~LiveRoad();
  LiveRoad(const LiveRoad&) = delete;
  LiveRoad& operator=(const LiveRoad&) = delete;

  void Plug(RecordOutput& output) { records_.Plug(output); }
  // The link keeps the raw frames of an arrival only while an arrival output
  // is plugged in.
  void Plug(ArrivalOutput& output);
  void Unplug(ArrivalOutput& output);

  // One arrival's blocks, as the link hands them on (a test may hand them
  // itself): ingested with the link's receive time of its latest arrival.
  void TakeBlocks(const BlockList& blocks);

  // Takes nothing more from the link.
  void Halt() { records_.Halt(); }
  RecordRoad& records() { return records_; }

 private:
  void OnFrames(const RawArrival& arrival);

  KissTcpLink& link_;
  RecordRoad records_;
  std::vector<ArrivalOutput*> arrival_outputs_;
  QMetaObject::Connection blocks_connection_;
  QMetaObject::Connection frames_connection_;
};

}  // namespace quorvel
