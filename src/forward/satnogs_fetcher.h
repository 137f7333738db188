// Reads a satellite's frames from a SatNOGS database's API:
//   GET <server>/api/telemetry/?satellite=NORAD&start=…&end=…
//   Authorization: Token <token>
// page by page, following each page's `next` link (in the body's "next" or a
// Link header), no faster than one request every `spacing` (the database
// allows 6 a minute), waiting out a 429 or a 503 as its Retry-After says
// (a minute when it says nothing) and a failed request with a back-off.
// The token goes only to the server the user named: a `next` link to
// another scheme, host or port stops the fetch instead of being followed.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class QNetworkReply;

namespace kestavon::forward {

// One frame as the database holds it.
struct FetchedFrame {
  std::string rxText;            // "2021-01-05 22:28:09" (UTC), from the record's timestamp
  std::vector<uint8_t> bytes;    // the frame, from its hexadecimal text
  std::string observer;          // who received it ("" when not given)
  std::string stationId;         // the station's number as text ("" when not given)
};

// A page's records: the frames, and why a record was passed over (no valid
// timestamp, a frame that is no hexadecimal text), one line each.
struct FetchedPage {
  std::vector<FetchedFrame> frames;
  std::vector<std::string> skipped;
  bool hasNext = false;
  QUrl next;
};

// Reads one page's body, `linkHeader` being the reply's Link header.
FetchedPage ReadTelemetryPage(const QByteArray& body, const QByteArray& linkHeader);

class SatnogsFetcher : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kSpacing{10'000};

  SatnogsFetcher(QByteArray token, QObject* parent = nullptr, std::chrono::milliseconds spacing = kSpacing);

  // The first page's address for a satellite and a time range (ISO 8601
  // UTC texts, either may be empty).
  static QUrl FirstPage(const QUrl& server, const QString& norad, const QString& from, const QString& to);

  // Starts at `page` (FirstPage, or where an earlier fetch stopped).
  void Start(const QUrl& page);
  void Stop();
  bool Running() const { return running_; }

 signals:
  // A page was read; `next` is where a later fetch goes on (empty once the
  // last page was read).
  void PageRead(const kestavon::forward::FetchedPage& page);
  // Waiting `ms` before the next request and why ("rate limit", "HTTP 503").
  void Waiting(qint64 ms, const QString& why);
  // The fetch ended: every page read (`error` empty), or stopped by what
  // `error` says.
  void Finished(const QString& error);

 private:
  void Request();
  void Answered(QNetworkReply* reply);
  void RetryLater(std::chrono::milliseconds wait, const QString& why);
  void End(const QString& error);

  QByteArray token_;
  std::chrono::milliseconds spacing_;
  QNetworkAccessManager network_;
  QTimer timer_;
  QUrl origin_;
  QUrl page_;
  int failures_ = 0;
  bool running_ = false;
};

}  // namespace kestavon::forward

Q_DECLARE_METATYPE(kestavon::forward::FetchedPage)
