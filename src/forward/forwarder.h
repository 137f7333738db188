// Forwards the frames an outbox holds for one SiDS server until none waits:
// at most four requests under way, oldest receive time first; a delivered
// frame is marked before anything else happens to it, a refused one is kept
// with the server's reason and not tried again, and a frame that failed
// waits out its back-off (or the server's Retry-After) and is tried again,
// in receive order, for as long as it takes. A frame without a valid receive
// time is never sent: the outbox keeps it as refused, with that reason.
#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "forward/outbox.h"
#include "forward/sids_form.h"
#include "forward/sids_sender.h"

namespace kestavon::forward {

inline constexpr char kNoReceiveTimeText[] = "no valid receive time: not forwarded";

class Forwarder : public QObject {
  Q_OBJECT

 public:
  struct Options {
    // Try each waiting frame once, due or not, and leave what fails waiting.
    bool once = false;
    // Keep looking for frames when none waits (a live run, whose frames
    // enter the outbox as they are recorded): Finished only on a failure.
    bool follow = false;
    int requestTimeoutMs = SidsSender::kTimeoutMs;
    // The wait after a frame's n-th failure (BackOff with a random jitter
    // when not set).
    std::function<std::chrono::milliseconds(int failures)> backOff;
    // Milliseconds since 1970 (the system clock when not set).
    std::function<int64_t()> now;
  };

  Forwarder(Outbox& outbox, QUrl server, StationDetails station, std::string programVersion, Options options,
            QObject* parent = nullptr);

  // Nothing is sent while the station's details are incomplete: Finished
  // says why at once.
  void Start();
  // Stops taking frames; answers still under way are marked as they come.
  void Stop();

 signals:
  // After each answer: what the outbox holds for this server now.
  void Progress(const kestavon::archive::OutboxCounts& counts);
  // Every frame delivered or refused (or, with `once`, each tried once):
  // `error` empty; otherwise why forwarding stopped.
  void Finished(const QString& error);

 private:
  void Fill();
  void Answered(qint64 frameId, const SidsAnswer& answer);
  void SettleOrWait();
  void Fail(const archive::Status& status);
  int64_t Now() const;

  Outbox& outbox_;
  std::string server_;
  StationDetails station_;
  std::string version_;
  Options options_;
  SidsSender sender_;
  QTimer wake_;
  std::map<int64_t, int> inFlight_;  // frame id → failures before this try
  int64_t onceAfter_ = INT64_MIN;    // with `once`: the last frame taken, in receive order
  bool running_ = false;
};

}  // namespace kestavon::forward

Q_DECLARE_METATYPE(kestavon::archive::OutboxCounts)
