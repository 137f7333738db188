// A small HTTP/1.1 server in the test process, on 127.0.0.1, standing in for
// a chat system's incoming web hook: it keeps every request it is sent and
// answers each with the next status of its list (200 once the list is used
// up). Runs in the test's event loop.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>

namespace kestavon::test {

struct HttpRequest {
  QByteArray method;
  QByteArray path;
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

class HttpTestServer : public QObject {
 public:
  HttpTestServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* peer = server_.nextPendingConnection()) {
        connect(peer, &QTcpSocket::readyRead, this, [this, peer] { Read(peer); });
        connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
      }
    });
  }

  bool listening() const { return server_.isListening(); }
  QString Url(const QString& path = QStringLiteral("/hook")) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  // The statuses of the next answers, in order.
  std::deque<int> statuses;
  QList<HttpRequest> requests;

 private:
  void Read(QTcpSocket* peer) {
    QByteArray& buffer = buffers_[peer];
    buffer += peer->readAll();
    for (;;) {
      const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
      if (headerEnd < 0) return;
      HttpRequest request;
      const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.method = first.value(0);
      request.path = first.value(1);
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
      }
      const qsizetype length = request.headers.value("content-length", "0").toLongLong();
      if (buffer.size() < headerEnd + 4 + length) return;
      request.body = buffer.mid(headerEnd + 4, length);
      buffer.remove(0, headerEnd + 4 + length);
      requests.push_back(request);
      int status = 200;
      if (!statuses.empty()) {
        status = statuses.front();
        statuses.pop_front();
      }
      const QByteArray text = status == 200 ? "ok" : "no";
      peer->write("HTTP/1.1 " + QByteArray::number(status) + " " + (status == 200 ? "OK" : "Failed") +
                  "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(text.size()) +
                  "\r\n\r\n" + text);
    }
  }

  QTcpServer server_;
  QMap<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace kestavon::test
