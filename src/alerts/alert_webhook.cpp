/*
 * POSTs alerts to one URL and keeps each undelivered one as a Delivery in a std::list. List
 * iterators stay valid while other entries are erased, which lets the reply and retry-timer
 * lambdas capture them. Post sends at once. Answered erases on 2xx, gives up on an answer that
 * retrying cannot change, or arms the retry timer with a doubling delay. Finish makes one last try
 * for every waiting delivery, runs the event loop up to the grace, and gives up on whatever is
 * left.
 */
#include "alerts/alert_webhook.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>

namespace kestavon {
namespace {

QString Whose(const Alert& alert) {
  return QStringLiteral("the alert for channel %1 \"%2\"")
      .arg(alert.channel)
      .arg(QString::fromStdString(alert.caption).trimmed());
}

// How long, said as people say it: "1 h", "20 min", "3 s".
QString DurationText(std::chrono::milliseconds time) {
  // Each branch needs an exact multiple. 3600000 ms gives "1 h", 1200000 gives "20 min", 90000
  // gives "90 s" and 1500 gives "1.5 s".
  const long long seconds = time.count() / 1000;
  if (seconds >= 3600 && seconds % 3600 == 0) return QStringLiteral("%1 h").arg(seconds / 3600);
  if (seconds >= 60 && seconds % 60 == 0) return QStringLiteral("%1 min").arg(seconds / 60);
  if (time.count() % 1000 == 0) return QStringLiteral("%1 s").arg(seconds);
  return QStringLiteral("%1 s").arg(static_cast<double>(time.count()) / 1000.0);
}

}  // namespace

AlertWebhook::AlertWebhook(QUrl url, Pace pace, QObject* parent)
    : QObject(parent), url_(std::move(url)), pace_(pace) {}

AlertWebhook::~AlertWebhook() {
  // Replies are disconnected before the abort, so their finished signal cannot reach Answered on
  // an object being destroyed.
  for (Delivery& delivery : deliveries_) {
    if (delivery.reply != nullptr) {
      delivery.reply->disconnect(this);
      delivery.reply->abort();
      delivery.reply->deleteLater();
    }
    delete delivery.retry;
  }
}

void AlertWebhook::Post(const Alert& alert) {
  // The alert is reported and dropped, not queued. Posts already waiting are not affected.
  if (deliveries_.size() >= kMostWaiting) {
    Say(QStringLiteral("alert web hook: %1 was given up: too many alerts wait for delivery").arg(Whose(alert)));
    return;
  }
  Delivery& delivery = deliveries_.emplace_back();
  delivery.alert = alert;
  delivery.body = QByteArray::fromStdString(AlertJson(alert));
  delivery.age.start();
  delivery.nextDelay = pace_.firstRetry;
  // The new delivery is the last element, which is the iterator the lambdas will hold.
  Send(std::prev(deliveries_.end()));
}

void AlertWebhook::Send(std::list<Delivery>::iterator delivery) {
  QNetworkRequest request(url_);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setTransferTimeout(static_cast<int>(pace_.requestTimeout.count()));
  delivery->reply = network_.post(request, delivery->body);
  // The lambda holds the iterator. Each new reply, whether a retry or the last try of Finish,
  // connects its own lambda to the same entry.
  connect(delivery->reply, &QNetworkReply::finished, this, [this, delivery] { Answered(delivery); });
}

void AlertWebhook::Answered(std::list<Delivery>::iterator delivery) {
  QNetworkReply* reply = delivery->reply;
  delivery->reply = nullptr;
  // deleteLater only takes effect when control returns to the event loop, so the reply can still
  // be read below.
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status >= 200 && status < 300) {
    deliveries_.erase(delivery);
    return;
  }
  // Status 0 means no HTTP answer at all, such as a failed connection or a transfer timeout. It is
  // retried like 5xx, 408 and 429.
  const bool worthRetrying = status == 0 || status >= 500 || status == 408 || status == 429;
  const QString problem =
      status != 0 ? QStringLiteral("HTTP %1 %2")
                        .arg(status)
                        .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                        .trimmed()
                  : reply->errorString();
  delivery->lastProblem = problem;
  if (!worthRetrying) {
    GiveUp(delivery, problem);
    return;
  }
  // Once Finish has begun, a retryable failure on the last try ends the delivery instead of arming
  // a timer.
  if (finishing_) {
    GiveUp(delivery, QStringLiteral("the run ended; last %1").arg(problem));
    return;
  }
  const std::chrono::milliseconds age{delivery->age.elapsed()};
  // Giving up is checked against the time the next try would start. With giveUpAfter at 1 h, a
  // delivery 58 min old with a 5 min delay is given up now.
  if (age + delivery->nextDelay > pace_.giveUpAfter) {
    GiveUp(delivery, QStringLiteral("tried for %1; last %2").arg(DurationText(pace_.giveUpAfter), problem));
    return;
  }
  // The timer is made once per delivery and reused. Its lambda resends through the same iterator.
  if (delivery->retry == nullptr) {
    delivery->retry = new QTimer(this);
    delivery->retry->setSingleShot(true);
    connect(delivery->retry, &QTimer::timeout, this, [this, delivery] { Send(delivery); });
  }
  delivery->retry->start(static_cast<int>(delivery->nextDelay.count()));
  // With the default pace the delays run 2, 4, 8 … 256 s, then stay at 300 s because 512 s is
  // above longestRetry.
  delivery->nextDelay = std::min(delivery->nextDelay * 2, pace_.longestRetry);
}

void AlertWebhook::GiveUp(std::list<Delivery>::iterator delivery, const QString& why) {
  Say(QStringLiteral("alert web hook: gave up on %1: %2").arg(Whose(delivery->alert), why));
  delete delivery->retry;
  deliveries_.erase(delivery);
}

void AlertWebhook::Finish(std::chrono::milliseconds grace) {
  // No more waiting between tries: one last try each, now.
  finishing_ = true;
  // Only deliveries waiting on their timer are sent again. Those with a reply in flight keep it.
  for (auto delivery = deliveries_.begin(); delivery != deliveries_.end(); ++delivery) {
    if (delivery->reply == nullptr) {
      if (delivery->retry != nullptr) delivery->retry->stop();
      Send(delivery);
    }
  }
  QElapsedTimer waited;
  waited.start();
  // Answered erases entries while the events are processed, so the loop ends early once every
  // delivery has an answer.
  while (!deliveries_.empty() && waited.elapsed() < grace.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // The iterator advances by erase, which returns the next element.
  for (auto delivery = deliveries_.begin(); delivery != deliveries_.end();) {
    Say(QStringLiteral("alert web hook: gave up on %1: the run ended with no answer").arg(Whose(delivery->alert)));
    if (delivery->reply != nullptr) {
      delivery->reply->disconnect(this);
      delivery->reply->abort();
      delivery->reply->deleteLater();
    }
    delete delivery->retry;
    delivery = deliveries_.erase(delivery);
  }
}

}  // namespace kestavon
