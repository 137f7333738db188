// The alert web hook (--alert-webhook, alerts/webhook): each alert is POSTed
// as application/json (AlertJson: a "text" line that chat systems show as
// it is, and the alarm's fields). A failed delivery (no connection, a
// timeout, HTTP 5xx, 408 or 429) is tried again after 2 s, then 4, 8, … up
// to 5 minutes between tries, for up to an hour after the alert; then it is
// given up and said. Any other answer outside 2xx is given up at once and
// said: asking again would get the same answer. Deliveries run in the event
// loop and never wait for one another.
#pragma once

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <list>

#include "alerts/alert.h"

class QNetworkReply;
class QTimer;

namespace kestavon {

class AlertWebhook : public QObject {
  Q_OBJECT

 public:
  struct Pace {
    std::chrono::milliseconds firstRetry{2000};
    std::chrono::milliseconds longestRetry{5 * 60 * 1000};
    std::chrono::milliseconds giveUpAfter{60 * 60 * 1000};
    std::chrono::milliseconds requestTimeout{30 * 1000};
  };
  // At most this many alerts wait for delivery; one more is given up at
  // once and said.
  static constexpr size_t kMostWaiting = 256;

  AlertWebhook(QUrl url, Pace pace, QObject* parent = nullptr);
  AlertWebhook(QUrl url, QObject* parent = nullptr) : AlertWebhook(std::move(url), Pace{}, parent) {}
  ~AlertWebhook() override;

  void Post(const Alert& alert);
  // Alerts not yet delivered (sent, or waiting to be tried again).
  size_t Waiting() const { return deliveries_.size(); }
  // The run ends: every alert waiting is tried once more at once, and the
  // event loop runs until they are answered or `grace` has passed; the
  // alerts then not delivered are said and dropped.
  void Finish(std::chrono::milliseconds grace);

  // Where the messages go (a line each, without the program's name).
  std::function<void(const QString& message)> say;

 private:
  struct Delivery {
    Alert alert;
    QByteArray body;
    QElapsedTimer age;
    std::chrono::milliseconds nextDelay{};
    QNetworkReply* reply = nullptr;
    QTimer* retry = nullptr;
    QString lastProblem;
  };
  void Send(std::list<Delivery>::iterator delivery);
  void Answered(std::list<Delivery>::iterator delivery);
  void GiveUp(std::list<Delivery>::iterator delivery, const QString& why);
  void Say(const QString& message) {
    if (say) say(message);
  }

  QUrl url_;
  Pace pace_;
  QNetworkAccessManager network_;
  std::list<Delivery> deliveries_;
  bool finishing_ = false;
};

}  // namespace kestavon
