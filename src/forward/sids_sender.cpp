/*
 * Posts queued form bodies to one SiDS server, at most kInFlight at a time, and reports each
 * result by its id through Answered. Send appends to queue_, and StartWaiting turns queued bodies
 * into requests while places are free. Finished frees a place, turns the reply into a SidsAnswer
 * and calls StartWaiting to start the next body.
 */
#include "forward/sids_sender.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace kestavon::forward {

SidsSender::SidsSender(QUrl server, QByteArray userAgent, QObject* parent, int timeoutMs)
    : QObject(parent), server_(std::move(server)), userAgent_(std::move(userAgent)), timeoutMs_(timeoutMs) {
  // A redirect could turn the POST into a GET elsewhere; the server's own
  // answer is what the outbox goes by.
  network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void SidsSender::Send(qint64 id, QByteArray body) {
  queue_.push_back({id, std::move(body)});
  StartWaiting();
}

void SidsSender::StartWaiting() {
  // Bodies leave in the order Send queued them; the loop stops at kInFlight requests and resumes
  // from Finished.
  while (inFlight_ < kInFlight && !queue_.empty()) {
    Pending next = std::move(queue_.front());
    queue_.pop_front();
    QNetworkRequest request(server_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
    QNetworkReply* reply = network_.post(request, next.body);
    ++inFlight_;
    const qint64 id = next.id;
    connect(reply, &QNetworkReply::finished, this, [this, reply, id] { Finished(reply, id); });
    // The whole request, not only a silence in it: a server that drips its
    // answer must not hold one of the places for ever.
    QTimer::singleShot(timeoutMs_, reply, [reply] {
      if (reply->isRunning()) reply->abort();
    });
  }
}

void SidsSender::Finished(QNetworkReply* reply, qint64 id) {
  reply->deleteLater();
  // The place is freed before the answer is built, so the StartWaiting at the end can fill it.
  --inFlight_;
  SidsAnswer answer;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  // Any HTTP status, even an error status, is judged by VerdictOf; the network error decides only
  // when no status came.
  if (status.isValid()) {
    answer.httpStatus = status.toInt();
    answer.verdict = VerdictOf(answer.httpStatus);
    const QByteArray body = reply->read(4096);
    if (answer.verdict == Verdict::Refused) {
      answer.text = RefusalText(answer.httpStatus, std::string_view(body.constData(), static_cast<size_t>(body.size())));
    } else if (answer.verdict == Verdict::Waits) {
      answer.text = "HTTP " + std::to_string(answer.httpStatus);
    }
    if (reply->hasRawHeader("Retry-After")) {
      const QByteArray header = reply->rawHeader("Retry-After");
      answer.retryAfter = RetryAfter(std::string_view(header.constData(), static_cast<size_t>(header.size())),
                                     QDateTime::currentSecsSinceEpoch());
    }
  } else if (error == QNetworkReply::SslHandshakeFailedError) {
    answer.verdict = Verdict::Refused;
    answer.text = "the server's certificate was refused: " + reply->errorString().toStdString();
  } else if (error == QNetworkReply::OperationCanceledError) {
    answer.verdict = Verdict::Waits;
    // A timer abort lands here and waits like any failed request: "no answer within 30 s" with the
    // default timeout.
    answer.text = "no answer within " + std::to_string(timeoutMs_ / 1000) + " s";
  } else {
    answer.verdict = Verdict::Waits;
    answer.text = reply->errorString().toStdString();
  }
  emit Answered(id, answer);
  StartWaiting();
}

}  // namespace kestavon::forward
