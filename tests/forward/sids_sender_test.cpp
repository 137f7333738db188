// Sending SiDS forms to a real HTTP server on 127.0.0.1 that the test
// scripts: what each answer becomes, at most four requests at once, and a
// server that never answers.
#include "forward/sids_sender.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>

#include <map>

#include "support/local_http_server.h"
#include "live/qt_wait.h"

namespace kestavon::forward {
namespace {

using test::HttpAnswer;
using test::HttpRequest;
using test::LocalHttpServer;

// The path /telemetry is the one every request in the first test is checked against.
QUrl Endpoint(const LocalHttpServer& server) {
  return QUrl(QStringLiteral("http://127.0.0.1:%1/telemetry").arg(server.Port()));
}

// answers is keyed by the id given to Send; a second answer for the same id would replace the
// first.
struct Collected {
  std::map<qint64, SidsAnswer> answers;
  void Listen(SidsSender& sender) {
    QObject::connect(&sender, &SidsSender::Answered, &sender,
                     [this](qint64 id, const SidsAnswer& answer) { answers[id] = answer; });
  }
};

TEST(SidsSender, EachAnswerBecomesDeliveredRefusedOrWaiting) {
  // The body names the answer the server gives.
  LocalHttpServer server([](const HttpRequest& request) {
    // Each body matches at most one of the conditions below; a body that matches none keeps the
    // default answer.
    HttpAnswer answer;
    if (request.body == "created") answer.status = 201;
    if (request.body == "ok") answer.body = "OK";
    if (request.body == "bad") {
      answer.status = 400;
      answer.body = "frame: not hexadecimal\n";
    }
    if (request.body == "busy") {
      answer.status = 503;
      answer.headers = "Retry-After: 7\r\n";
    }
    if (request.body == "slow down") answer.status = 429;
    if (request.body == "close") answer.kind = HttpAnswer::Kind::Close;
    return answer;
  });
  SidsSender sender(Endpoint(server), "kestavon/test");
  Collected collected;
  collected.Listen(sender);
  const char* bodies[] = {"created", "ok", "bad", "busy", "slow down", "close"};
  // Id i carries bodies[i], so each answer below can be matched to the reply the server chose.
  for (qint64 id = 0; id < 6; ++id) sender.Send(id, bodies[id]);
  ASSERT_TRUE(test::WaitUntil([&] { return collected.answers.size() == 6; }, 20000));

  const auto& a = collected.answers;
  // 201 with an empty body and 200 with "OK" both count as delivered.
  EXPECT_EQ(a.at(0).verdict, Verdict::Delivered);
  EXPECT_EQ(a.at(0).httpStatus, 201);
  EXPECT_EQ(a.at(1).verdict, Verdict::Delivered);
  EXPECT_EQ(a.at(2).verdict, Verdict::Refused);
  // The newline at the end of the server's text shows up as a space.
  EXPECT_EQ(a.at(2).text, "HTTP 400: frame: not hexadecimal ");
  EXPECT_EQ(a.at(3).verdict, Verdict::Waits);
  // The Retry-After value of 7 is carried into the answer as seconds.
  EXPECT_EQ(a.at(3).retryAfter, std::chrono::seconds(7));
  EXPECT_EQ(a.at(4).verdict, Verdict::Waits);
  // A 429 without a Retry-After header still waits, with no retry time set.
  EXPECT_FALSE(a.at(4).retryAfter);
  EXPECT_EQ(a.at(5).verdict, Verdict::Waits);
  // A closed connection has no HTTP status, so the status is 0 and the text holds the reason.
  EXPECT_EQ(a.at(5).httpStatus, 0);
  EXPECT_FALSE(a.at(5).text.empty());

  // A connection closed before any answer may be tried once more by the
  // network layer itself: that frame may reach the server twice, no other.
  std::map<QByteArray, int> sent;
  for (const HttpRequest& request : server.Requests()) ++sent[request.body];
  EXPECT_EQ(sent.size(), 6u);
  for (const auto& [body, times] : sent) {
    if (body != "close") {
      EXPECT_EQ(times, 1) << body.data();
    }
  }
  // Only the closed request may show up twice; each of the other five bodies must arrive exactly
  // once.
  EXPECT_LE(sent["close"], 2);
  // Every request is a form POST to the endpoint's path, with the user agent given to the sender.
  for (const HttpRequest& request : server.Requests()) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/telemetry");
    EXPECT_EQ(request.headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.headers.at("user-agent"), "kestavon/test");
  }
}

TEST(SidsSender, NeverHasMoreThanFourRequestsUnderWay) {
  LocalHttpServer server([](const HttpRequest&) {
    HttpAnswer answer;
    answer.delayMs = 150;
    return answer;
  });
  SidsSender sender(Endpoint(server), "kestavon/test");
  Collected collected;
  collected.Listen(sender);
  // All twelve are handed over before the event loop runs, so the counts right after show the
  // split: four under way and eight queued.
  for (qint64 id = 0; id < 12; ++id) sender.Send(id, "frame=" + QByteArray::number(id));
  EXPECT_EQ(sender.InFlight(), 4);
  EXPECT_EQ(sender.Queued(), 8);
  ASSERT_TRUE(test::WaitUntil([&] { return collected.answers.size() == 12; }, 20000));
  // The 150 ms delay keeps requests open long enough to overlap, so MostAtOnce really reaches the
  // limit of four.
  EXPECT_EQ(server.MostAtOnce(), 4);
  EXPECT_EQ(server.Requests().size(), 12);
  // They went in the order they were given.
  for (qsizetype i = 0; i < 4; ++i) EXPECT_EQ(server.Requests()[i].body, "frame=" + QByteArray::number(i));
}

TEST(SidsSender, AServerThatNeverAnswersIsGivenUpAndTheFrameWaits) {
  LocalHttpServer server([](const HttpRequest&) {
    HttpAnswer answer;
    answer.kind = HttpAnswer::Kind::Silence;
    return answer;
  });
  // The 300 given as the fourth argument shows up as "0 s" in the answer text below.
  SidsSender sender(Endpoint(server), "kestavon/test", nullptr, 300);
  Collected collected;
  collected.Listen(sender);
  sender.Send(1, "frame=1");
  ASSERT_TRUE(test::WaitUntil([&] { return collected.answers.size() == 1; }, 10000));
  EXPECT_EQ(collected.answers.at(1).verdict, Verdict::Waits);
  EXPECT_EQ(collected.answers.at(1).text, "no answer within 0 s");
  // The request that timed out no longer counts as under way.
  EXPECT_EQ(sender.InFlight(), 0);
}

TEST(SidsSender, NoServerListeningMeansTheFrameWaits) {
  quint16 port = 0;
  {
    // The probe takes a free port from the system and closes at the end of this scope, so nothing
    // listens on that port afterwards.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
  }
  SidsSender sender(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), "kestavon/test");
  Collected collected;
  collected.Listen(sender);
  sender.Send(1, "frame=1");
  ASSERT_TRUE(test::WaitUntil([&] { return collected.answers.size() == 1; }, 10000));
  // A refused connection waits like any failure of the network, with status 0.
  EXPECT_EQ(collected.answers.at(1).verdict, Verdict::Waits);
  EXPECT_EQ(collected.answers.at(1).httpStatus, 0);
}


// A server whose certificate the system does not vouch for (made for the
// test, for 127.0.0.1): the request is refused, never sent without the check.
TEST(SidsSender, ACertificateThatDoesNotCheckOutIsARefusal) {
  QTemporaryDir folder;
  QProcess openssl;
  openssl.setWorkingDirectory(folder.path());
  openssl.start(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "1",
                 "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  ASSERT_TRUE(openssl.waitForFinished(30000));
  ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
  QFile certificateFile(folder.filePath(QStringLiteral("cert.pem")));
  QFile keyFile(folder.filePath(QStringLiteral("key.pem")));
  ASSERT_TRUE(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll()));
  configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
  QSslServer server;
  server.setSslConfiguration(configuration);
  int requests = 0;
  // readyRead counts only decrypted data, so a handshake that fails keeps requests at zero.
  QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [&] {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::readyRead, [&requests, socket] {
        socket->readAll();
        ++requests;
      });
    }
  });
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

  SidsSender sender(QUrl(QStringLiteral("https://127.0.0.1:%1/sids").arg(server.serverPort())), "kestavon/test");
  Collected collected;
  collected.Listen(sender);
  sender.Send(1, "frame=1");
  ASSERT_TRUE(test::WaitUntil([&] { return collected.answers.size() == 1; }, 20000));
  EXPECT_EQ(collected.answers.at(1).verdict, Verdict::Refused);
  // rfind at position 0 returns 0 only when the text begins with the given prefix.
  EXPECT_EQ(collected.answers.at(1).text.rfind("the server's certificate was refused: ", 0), 0u)
      << collected.answers.at(1).text;
  EXPECT_EQ(requests, 0);  // nothing of the form went over the wire
}

}  // namespace
}  // namespace kestavon::forward
