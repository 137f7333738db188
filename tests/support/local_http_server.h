// A small HTTP/1.1 server on 127.0.0.1 for the tests that send requests:
// it keeps every request it is sent and answers as the test scripts it
// (a status with headers and a body, a closed connection, or no answer at
// all), one request a connection.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <map>

namespace kestavon::test {

// One request as Read parsed it: the head up to the blank line, then as many body bytes as
// Content-Length gives.
struct HttpRequest {
  QByteArray method;
  QByteArray path;
  std::map<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

struct HttpAnswer {
  // Reply writes a status line, headers and body, then closes; Close closes without writing;
  // Silence writes nothing and leaves the connection open.
  enum class Kind { Reply, Close, Silence } kind = Kind::Reply;
  int status = 200;
  QByteArray headers;  // more header lines, each ended by "\r\n"
  QByteArray body;
  int delayMs = 0;
  QByteArray reason = "Answer";  // the status line's words
};

class LocalHttpServer : public QObject {
 public:
  explicit LocalHttpServer(std::function<HttpAnswer(const HttpRequest&)> script) : script_(std::move(script)) {
    // Port 0 lets the system choose a free port, which Port then reports; Port gives 0 if
    // listening failed.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
      }
    });
  }
  quint16 Port() const { return server_.serverPort(); }
  const QList<HttpRequest>& Requests() const { return requests_; }
  int MostAtOnce() const { return mostAtOnce_; }

 private:
  // Bytes pile up per socket until the head's blank line and the whole body have arrived; each
  // earlier call returns early and waits for the next readyRead.
  void Read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    HttpRequest request;
    // Splitting on line feeds and trimming drops the carriage returns; a line without a colon, or
    // one that starts with a colon, is skipped.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    // Without a Content-Length, or with one that is not a number, the body is taken as empty.
    const qsizetype length = request.headers.count("content-length") ? request.headers["content-length"].toLongLong() : 0;
    if (buffer.size() < headEnd + 4 + length) return;
    request.body = buffer.mid(headEnd + 4, length);
    // Dropping the buffer means any bytes that later arrive on the same socket start a new
    // request.
    buffers_.erase(socket);
    requests_.append(request);
    // open_ counts requests whose Answer has not run yet, and mostAtOnce_ keeps its peak, which
    // shows how many requests overlapped.
    mostAtOnce_ = std::max(mostAtOnce_, ++open_);
    const HttpAnswer answer = script_(request);
    QTimer::singleShot(answer.delayMs, socket, [this, socket, answer] { Answer(socket, answer); });
  }

  void Answer(QTcpSocket* socket, const HttpAnswer& answer) {
    // This is counted down before the kind is checked, so a Silence answer also leaves open_.
    --open_;
    if (answer.kind == HttpAnswer::Kind::Silence) return;
    if (answer.kind == HttpAnswer::Kind::Reply) {
      QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " " + answer.reason +
                         "\r\nConnection: close\r\n" +
                         "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n" + answer.headers +
                         "\r\n" + answer.body;
      socket->write(reply);
      socket->flush();
    }
    socket->disconnectFromHost();
  }

  std::function<HttpAnswer(const HttpRequest&)> script_;
  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> buffers_;
  QList<HttpRequest> requests_;
  int open_ = 0;
  int mostAtOnce_ = 0;
};

}  // namespace kestavon::test
