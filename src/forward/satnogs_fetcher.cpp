/*
 * Fetches a satellite's telemetry from a SatNOGS database one page at a time and turns each page's
 * JSON into frames. Start sends the first GET at once. Answered sorts each reply by HTTP status
 * into a page (PageRead), a wait (RetryLater) or an end (End), and the single-shot timer calls
 * Request again. origin_ holds the starting address that every next link is checked against, page_
 * the address of the next request, and running_ gates both Request and Answered, so Stop takes
 * effect even while a reply is under way.
 */
#include "forward/satnogs_fetcher.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include "axis/time_text.h"
#include "forward/delivery_verdict.h"

namespace kestavon::forward {

namespace {

// "2021-01-05T22:28:09Z", also with fractions of a second or "+00:00": the
// station form of its second, or "" when it is no UTC time.
std::string RxTextOf(const QString& timestamp) {
  // Only the first 19 characters carry the second; what follows may be fractions, then a zone. For
  // "2021-01-05T22:28:09.123Z" the tail ".123Z" loses its point and digits, leaving "Z", which
  // passes; "+02:00" and any text shorter than 19 give "".
  const std::string text = timestamp.toStdString();
  if (text.size() < 19) return {};
  const std::string_view zone = std::string_view(text).substr(19);
  std::string_view rest = zone;
  if (!rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
  }
  if (!(rest == "Z" || rest == "+00:00" || rest.empty())) return {};
  const auto instant = axis::ReceiveInstant(std::string_view(text).substr(0, 19));
  return instant ? axis::TimeText(*instant) : std::string();
}

bool HexBytes(const QString& text, std::vector<uint8_t>& bytes) {
  const QByteArray hex = text.toLatin1();
  if (hex.isEmpty() || hex.size() % 2 != 0) return false;
  for (const char c : hex) {
    // Every character is checked before fromHex, so a record with a stray character is skipped
    // rather than decoded from part of its text.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  const QByteArray raw = QByteArray::fromHex(hex);
  bytes.assign(raw.begin(), raw.end());
  return true;
}

QString ValueText(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  // A number such as 1234 comes back as "1234" with no fraction; null, a missing key, booleans and
  // objects give "".
  if (value.isDouble()) return QString::number(value.toInteger());
  return {};
}

// The target of rel="next" in a Link header, if any.
QUrl NextOfLinkHeader(const QByteArray& header) {
  for (const QByteArray& part : header.split(',')) {
    const qsizetype open = part.indexOf('<');
    const qsizetype close = part.indexOf('>');
    // An entry without a < before a > is passed over; the first entry whose parameters after the >
    // say rel next wins.
    if (open < 0 || close < open) continue;
    const QByteArray params = part.mid(close + 1);
    if (params.contains("rel=\"next\"") || params.contains("rel=next")) {
      return QUrl(QString::fromUtf8(part.mid(open + 1, close - open - 1)));
    }
  }
  return {};
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
  // A missing port counts as the scheme's default (443 for https, 80 for anything else), so a URL
  // with no port matches one that names the default.
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port(a.scheme() == "https" ? 443 : 80) ==
                                                                  b.port(b.scheme() == "https" ? 443 : 80);
}

}  // namespace

FetchedPage ReadTelemetryPage(const QByteArray& body, const QByteArray& linkHeader) {
  FetchedPage page;
  // A body that is neither a JSON array nor an object leaves records empty, so the page holds at
  // most a next link from the Link header.
  const QJsonDocument document = QJsonDocument::fromJson(body);
  QJsonArray records;
  if (document.isArray()) {
    records = document.array();
  } else if (document.isObject()) {
    const QJsonObject object = document.object();
    records = object.value(QStringLiteral("results")).toArray();
    const QJsonValue next = object.value(QStringLiteral("next"));
    if (next.isString() && !next.toString().isEmpty()) page.next = QUrl(next.toString());
  }
  if (page.next.isEmpty() && !linkHeader.isEmpty()) page.next = NextOfLinkHeader(linkHeader);
  page.hasNext = !page.next.isEmpty();
  // index counts every record from 1, skipped ones included, so each skipped line names the
  // record's place in the page.
  int index = 0;
  for (const QJsonValue& value : records) {
    ++index;
    const QJsonObject record = value.toObject();
    FetchedFrame frame;
    frame.rxText = RxTextOf(record.value(QStringLiteral("timestamp")).toString());
    if (frame.rxText.empty()) {
      page.skipped.push_back("record " + std::to_string(index) + ": no UTC timestamp");
      continue;
    }
    if (!HexBytes(record.value(QStringLiteral("frame")).toString(), frame.bytes)) {
      page.skipped.push_back("record " + std::to_string(index) + ": the frame is no hexadecimal text");
      continue;
    }
    frame.observer = ValueText(record.value(QStringLiteral("observer"))).toStdString();
    frame.stationId = ValueText(record.value(QStringLiteral("station_id"))).toStdString();
    page.frames.push_back(std::move(frame));
  }
  return page;
}

SatnogsFetcher::SatnogsFetcher(QByteArray token, QObject* parent, std::chrono::milliseconds spacing)
    : QObject(parent), token_(std::move(token)), spacing_(spacing) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &SatnogsFetcher::Request);
  // Redirects are not followed, so the Authorization header never reaches a redirect's target; a
  // 3xx reply falls into the non-2xx branch of Answered.
  network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QUrl SatnogsFetcher::FirstPage(const QUrl& server, const QString& norad, const QString& from, const QString& to) {
  QUrl page = server;
  QString path = page.path();
  // A trailing slash is ensured first: a server path of "" or "/db" becomes "/api/telemetry/" or
  // "/db/api/telemetry/".
  if (!path.endsWith('/')) path += '/';
  page.setPath(path + QStringLiteral("api/telemetry/"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("satellite"), norad);
  if (!from.isEmpty()) query.addQueryItem(QStringLiteral("start"), from);
  if (!to.isEmpty()) query.addQueryItem(QStringLiteral("end"), to);
  page.setQuery(query);
  return page;
}

void SatnogsFetcher::Start(const QUrl& page) {
  // origin_ stays the starting page for the whole fetch, even after page_ moves on.
  origin_ = page;
  page_ = page;
  failures_ = 0;
  running_ = true;
  Request();
}

void SatnogsFetcher::Stop() {
  if (!running_) return;
  timer_.stop();
  End(QStringLiteral("stopped"));
}

void SatnogsFetcher::Request() {
  if (!running_) return;
  QNetworkRequest request(page_);
  request.setRawHeader("Accept", "application/json");
  if (!token_.isEmpty()) request.setRawHeader("Authorization", "Token " + token_);
  // A transfer timeout leaves no HTTP status, so Answered counts it as a failure and retries.
  request.setTransferTimeout(30'000);
  QNetworkReply* reply = network_.get(request);
  connect(reply, &QNetworkReply::finished, this, [this, reply] { Answered(reply); });
}

void SatnogsFetcher::Answered(QNetworkReply* reply) {
  // deleteLater comes first so the reply is freed on every return below, including a reply that
  // arrives after Stop.
  reply->deleteLater();
  if (!running_) return;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const int code = status.isValid() ? status.toInt() : 0;
  if (code == 429 || code == 503) {
    const QByteArray header = reply->rawHeader("Retry-After");
    const auto wait = RetryAfter(std::string_view(header.constData(), static_cast<size_t>(header.size())),
                                 QDateTime::currentSecsSinceEpoch());
    // With no usable Retry-After the wait is one minute; RetryLater raises any wait to at least
    // spacing_.
    return RetryLater(wait.value_or(std::chrono::minutes(1)), code == 429 ? QStringLiteral("rate limit")
                                                                          : QStringLiteral("HTTP 503"));
  }
  if (code >= 400 && code <= 499) {
    const QByteArray body = reply->read(200);
    return End(QStringLiteral("HTTP %1: %2").arg(code).arg(QString::fromUtf8(body).simplified()));
  }
  if (code < 200 || code > 299) {
    ++failures_;
    const QString why = code == 0 ? reply->errorString() : QStringLiteral("HTTP %1").arg(code);
    // A failed TLS handshake ends the fetch instead of retrying; other failures wait the back-off
    // for failures_, but never less than spacing_.
    if (reply->error() == QNetworkReply::SslHandshakeFailedError) return End(why);
    return RetryLater(std::max(BackOff(failures_, 0.0), spacing_), why);
  }
  failures_ = 0;
  FetchedPage page = ReadTelemetryPage(reply->readAll(), reply->rawHeader("Link"));
  // The page is still emitted, but with next cleared, so it cannot be used to start a later fetch
  // on the other server.
  if (page.hasNext && !SameOrigin(page.next, origin_)) {
    const QString host = page.next.host();
    page.hasNext = false;
    page.next.clear();
    emit PageRead(page);
    return End(QStringLiteral("the next page lies on another server (%1); not followed").arg(host));
  }
  emit PageRead(page);
  if (!page.hasNext) return End({});
  page_ = page.next;
  // With the default spacing of 10 s, requests go out at most once every 10 s.
  timer_.start(spacing_);
}

void SatnogsFetcher::RetryLater(std::chrono::milliseconds wait, const QString& why) {
  wait = std::max(wait, spacing_);
  emit Waiting(wait.count(), why);
  timer_.start(wait);
}

void SatnogsFetcher::End(const QString& error) {
  running_ = false;
  emit Finished(error);
}

}  // namespace kestavon::forward
