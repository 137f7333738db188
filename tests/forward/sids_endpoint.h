// A SiDS endpoint on 127.0.0.1 for the forwarding tests: it checks every
// field of each form and its format (a wrong one is answered 400 and kept),
// refuses one chosen frame with 400, and fails a third of the tries on
// purpose, each way a server fails: 500, a connection closed without an
// answer, no answer at all (the client's timeout), besides successes as
// 200 with an empty body, 201 with an empty body and 200 "OK". It counts
// the successes it answered per frame.
#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <map>
#include <optional>

#include "support/local_http_server.h"

namespace kestavon::test {

struct SidsEndpoint {
  QString callsign = QStringLiteral("DL0ABC");
  QString norad = QStringLiteral("99999");
  QString longitude = QStringLiteral("8.95564E");
  QString latitude = QStringLiteral("49.73145N");
  QString version = QStringLiteral("0.6");
  // The failing tries answered with silence: one in `silentEvery` of the
  // tries that fail that way (the rest get a 500), as waiting out a timeout
  // is slow.
  int silentEvery = 1;
  // A frame's number, which chooses how its tries are answered: by default
  // its first two bytes after the command byte.
  std::function<int(const QString& frameHex)> number = [](const QString& frame) { return frame.left(4).toInt(nullptr, 16); };

  std::map<QString, int> successes;  // by timestamp and frame
  std::map<QString, int> successesByFrame;
  std::map<QString, int> tries;      // by frame
  QStringList wrong;
  QStringList timestamps;  // of the successes, in the order they came
  QString refusedFrame;    // this frame is answered 400
  LocalHttpServer server{[this](const HttpRequest& request) { return Answer(request); }};

  QUrl Url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/sids").arg(server.Port())); }

  // What is off in a form, as the convention has it.
  std::optional<QString> WrongField(const HttpRequest& request, const QUrlQuery& form) const {
    if (request.method != "POST") return QStringLiteral("method ") + QString::fromLatin1(request.method);
    const auto type = request.headers.find("content-type");
    if (type == request.headers.end() || type->second != "application/x-www-form-urlencoded") {
      return QStringLiteral("content type");
    }
    const QStringList names = {"noradID", "source", "timestamp", "frame", "locator", "longitude", "latitude", "version"};
    QStringList got;
    for (const auto& item : form.queryItems()) got << item.first;
    if (got != names) return "fields " + got.join(',');
    if (form.queryItemValue("noradID") != norad) return QStringLiteral("noradID");
    if (form.queryItemValue("source") != callsign) return QStringLiteral("source");
    static const QRegularExpression timestamp("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$");
    if (!timestamp.match(form.queryItemValue("timestamp", QUrl::FullyDecoded)).hasMatch()) return QStringLiteral("timestamp");
    static const QRegularExpression hex("^([0-9A-F]{2})+$");
    if (!hex.match(form.queryItemValue("frame")).hasMatch()) return QStringLiteral("frame");
    if (form.queryItemValue("locator") != "longLat") return QStringLiteral("locator");
    if (form.queryItemValue("longitude") != longitude) return QStringLiteral("longitude");
    if (form.queryItemValue("latitude") != latitude) return QStringLiteral("latitude");
    if (form.queryItemValue("version") != version) return QStringLiteral("version");
    return std::nullopt;
  }

  HttpAnswer Answer(const HttpRequest& request) {
    const QUrlQuery form(QString::fromUtf8(request.body).replace('+', ' '));
    HttpAnswer answer;
    if (const auto wrongField = WrongField(request, form)) {
      wrong << *wrongField;
      answer.status = 400;
      return answer;
    }
    const QString frame = form.queryItemValue("frame");
    const int attempt = tries[frame]++;
    if (frame == refusedFrame) {
      answer.status = 400;
      answer.body = "frame rejected";
      return answer;
    }
    // A third of the tries fail, each way a server fails.
    const int n = number(frame);
    switch ((n + attempt) % 9) {
      case 0: answer.status = 500; return answer;
      case 3: answer.kind = HttpAnswer::Kind::Close; return answer;
      case 6:
        if ((n / 9) % silentEvery == 0) {
          answer.kind = HttpAnswer::Kind::Silence;
        } else {
          answer.status = 503;
        }
        return answer;
      case 1: answer.status = 201; break;
      case 2: answer.body = "OK"; break;
      default: break;
    }
    const QString timestamp = form.queryItemValue("timestamp", QUrl::FullyDecoded);
    ++successes[timestamp + " " + frame];
    ++successesByFrame[frame];
    timestamps << timestamp;
    return answer;
  }
};

}  // namespace kestavon::test
