// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's outputs to a server (InfluxDB, SatNOGS DB) share: a
// sender in the background, so the window never waits on the server; a
// problem that keeps it from sending (a setting conf.ini gives that cannot
// be used), said on the message line; the count of what waits, for the link
// health text; and the unsent file that what waits goes to when the operator
// clears "TCP client" or closes the window, named on the message line.
//
// LiveOutputs (app/live_outputs.h) plugs each into the road and sends the
// unsent files of earlier runs again through a sender of its own
// (MakeResend()).
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "input/live_road.h"
#include "output/live_output.h"
#include "output/queued_http_sender.h"

namespace quorvel {

class UnsentResend;

class LiveSender : public QObject, public LiveOutput {
  Q_OBJECT

 public:
  using UnsentFolder = std::function<std::string()>;

  ~LiveSender() override;

  // As the link health text names it ("InfluxDB").
  std::string name() const override { return words_.name; }
  // Why nothing is sent, for the message line; empty when it sends.
  std::string problem() const override { return problem_.toStdString(); }
  // What waits to be accepted (the unsent files of earlier runs not included).
  std::size_t waitingCount() const override { return sender_ ? sender_->waitingCount() : 0; }

  // Leaves what was not accepted in the unsent file and starts afresh; the
  // message line's text, or empty when nothing waited.
  std::string SaveUnsent() override;
  // The window closes: the same; 0 when nothing was left.
  int Finish(bool wait_for_server) override;

  // Where it takes what it sends: plugged into `road` while it sends.
  virtual void PlugInto(LiveRoad& road) = 0;
  // A sender of the unsent files in `folder`, made as this one is.
  virtual UnsentResend* MakeResend(UnsentFolder folder, QObject* parent) = 0;
  // Whether it sends: no problem keeps it from it.
  bool sends() const { return problem_.isEmpty(); }
  // Null while a problem keeps it from sending.
  QueuedHttpSender* queuedSender() const { return sends() ? sender_.get() : nullptr; }

 signals:
  // Something the message line should say (a refusal, an unsent file the
  // disk did not take).
  void message(const QString& text);

 protected:
  // How the message line names the server and what is sent.
  struct Words {
    std::string name;  // in the link health text: "SatNOGS"
    QString server;    // in the messages: "SatNOGS DB"
    QString lines;     // "frame(s)"
  };
  LiveSender(Words words, QObject* parent);

  // Why nothing is sent ("...; nothing is sent to InfluxDB").
  void SetProblem(const QString& problem) { problem_ = problem; }
  // The sender, once made; its refusals go to the message line.
  void SetSender(std::unique_ptr<QueuedHttpSender> sender);
  QueuedHttpSender* sender() const { return sender_.get(); }

 private:
  Words words_;
  QString problem_;
  std::unique_ptr<QueuedHttpSender> sender_;
};

}  // namespace quorvel
