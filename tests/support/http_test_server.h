// An HTTP server in the test process, on 127.0.0.1, standing in for a chat
// system's incoming web hook: it keeps every request it is sent and answers
// each with the next status of its list (200 once the list is used up).
// Runs in the test's event loop, on the tests' one small server.
#pragma once

#include <QList>
#include <deque>

#include "support/local_http_server.h"

namespace kestavon::test {

class HttpTestServer {
 public:
  HttpTestServer()
      : server_([this](const HttpRequest& request) {
          requests.push_back(request);
          HttpAnswer answer;
          if (!statuses.empty()) {
            answer.status = statuses.front();
            statuses.pop_front();
          }
          answer.reason = answer.status == 200 ? "OK" : "Failed";
          answer.headers = "Content-Type: text/plain\r\n";
          answer.body = answer.status == 200 ? "ok" : "no";
          return answer;
        }) {}

  bool listening() const { return server_.Port() != 0; }
  QString Url(const QString& path = QStringLiteral("/hook")) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.Port()).arg(path);
  }
  // The statuses of the next answers, in order.
  std::deque<int> statuses;
  QList<HttpRequest> requests;

 private:
  LocalHttpServer server_;
};

}  // namespace kestavon::test
