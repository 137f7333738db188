// Sends frames' SiDS forms (sids_form.h) to one server over HTTP or HTTPS
// and tells what became of each, as the outbox needs to know it
// (delivery_verdict.h). At most kInFlight requests are under way at once;
// more wait in order. Each request is given up after its timeout and then
// waits like any failed one. HTTPS checks the server's certificate against
// the system's: a certificate that does not check out is a refusal, and the
// check is never skipped.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "forward/delivery_verdict.h"

class QNetworkReply;

namespace kestavon::forward {

// What one request came to.
struct SidsAnswer {
  Verdict verdict = Verdict::Waits;
  int httpStatus = 0;     // 0: no reply
  std::string text;       // refusals: RefusalText; no reply: why, in the network's words
  std::optional<std::chrono::milliseconds> retryAfter;  // the server's Retry-After, when it gave one
};

class SidsSender : public QObject {
  Q_OBJECT

 public:
  static constexpr int kInFlight = 4;
  static constexpr int kTimeoutMs = 30'000;

  SidsSender(QUrl server, QByteArray userAgent, QObject* parent = nullptr, int timeoutMs = kTimeoutMs);

  // Queues one frame's form body; `id` comes back with its answer.
  void Send(qint64 id, QByteArray body);
  int InFlight() const { return inFlight_; }
  int Queued() const { return static_cast<int>(queue_.size()); }

 signals:
  void Answered(qint64 id, const kestavon::forward::SidsAnswer& answer);

 private:
  struct Pending {
    qint64 id;
    QByteArray body;
  };
  void StartWaiting();
  void Finished(QNetworkReply* reply, qint64 id);

  QUrl server_;
  QByteArray userAgent_;
  int timeoutMs_;
  QNetworkAccessManager network_;
  std::deque<Pending> queue_;
  int inFlight_ = 0;
};

}  // namespace kestavon::forward

Q_DECLARE_METATYPE(kestavon::forward::SidsAnswer)
