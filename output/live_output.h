// SPDX-License-Identifier: GPL-3.0-or-later
// An output of the live link that delivers what the road hands it to a
// server, and may have to leave some of it behind in an unsent file: what the
// window (app/live_outputs.h), `quorvel-tlm listen` and the link health text
// know of every such output, whatever it sends where. Each loops over its
// list of them; a new output is one more entry there.
#pragma once

#include <cstddef>
#include <string>

namespace quorvel {

class LiveOutput {
 public:
  virtual ~LiveOutput() = default;

  // How the operator knows it ("InfluxDB"), as the link health text and the
  // messages of its owner name it.
  virtual std::string name() const = 0;
  // What stands in its way now (a setting that cannot be used, a server that
  // is away), for the operator; empty while it delivers.
  virtual std::string problem() const = 0;
  // What waits to be delivered.
  virtual std::size_t waitingCount() const = 0;
  // What waits goes to the unsent file, and the output starts afresh; the
  // note for the operator, empty when there is nothing (more) to say.
  virtual std::string SaveUnsent() = 0;
  // The work ends: with `wait_for_server` the output first gives its server
  // a last chance to take what waits. What is left goes to the unsent file.
  // Returns 0 when everything was delivered, else the failure's exit status.
  virtual int Finish(bool wait_for_server) = 0;
};

}  // namespace quorvel
