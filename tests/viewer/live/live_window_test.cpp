// The window connected to a TNC played by a server in the test process.
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "support/frames.h"
#include "viewer/window/form_fixture.h"

namespace kestavon {
namespace {

using testing::FormFixture;

// KISS-frames one frame and copies it into a QByteArray for the socket.
QByteArray Framed(const test::Bytes& frame) {
  const test::Bytes framed = kiss::Framed(frame);
  return QByteArray(reinterpret_cast<const char*>(framed.data()), static_cast<qsizetype>(framed.size()));
}

// Concatenates `count` sensor frames whose last field runs 0..count-1.
QByteArray Sensors(int count) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i) bytes += Framed(test::SensorFrame({16, 4, 3, 10, 0, static_cast<uint8_t>(i)}));
  return bytes;
}

}  // namespace

class LiveWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    where = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    f = std::make_unique<FormFixture>();
  }
  void cleanup() {
    f.reset();
    server.close();
  }

  void connectAndDisconnectFromTheFileMenu() {
    auto* disconnect = f->Find<QAction>(QStringLiteral("MnuDisconnect"));
    auto* status = f->Find<QLineEdit>(QStringLiteral("Text4"));
    QVERIFY(disconnect && status);
    // Disconnect stays disabled until a connection exists.
    QVERIFY(!disconnect->isEnabled());
    // An empty host and port 0 stand for a cancelled question; the form must stay offline.
    f->connectAnswers.push_back(ConnectChoice{QString(), 0, QString()});  // cancelled: nothing happens
    f->form->OnConnectTnc();
    QVERIFY(!f->form->Live());

    ConnectTo();
    QVERIFY(disconnect->isEnabled());
    QTcpSocket* peer = Accept();
    QVERIFY(peer);
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Connected to %1 — 0 frames").arg(where), 5000);
    // Two sensor frames plus one power frame; the status counts every frame, so it reads 3.
    peer->write(Sensors(2) + Framed(test::PowerFrame()));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Connected to %1 — 3 frames").arg(where), 5000);
    // An abrupt drop must lead the window to reconnect on its own instead of going offline.
    peer->abort();
    QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Reconnecting to %1… ").arg(where)), 5000);

    // Disconnecting ends the reconnect attempts and disables the menu item again.
    f->form->OnDisconnect();
    QVERIFY(!f->form->Live());
    QVERIFY(!disconnect->isEnabled());
    QCOMPARE(status->text(), QStringLiteral("Disconnected from ") + where);
  }

  void refusedTncShowsTheReasonAndTheNextAttempt() {
    auto* status = f->Find<QLineEdit>(QStringLiteral("Text4"));
    QVERIFY(status);
    const quint16 port = server.serverPort();
    // Closing the listener before connecting makes the port refuse, so every attempt fails with
    // that reason.
    server.close();  // nothing listens there now: refused
    f->connectAnswers.push_back(ConnectChoice{QStringLiteral("127.0.0.1"), port, QString()});
    f->form->OnConnectTnc();
    // The first retry waits 1 s; the next status line must announce 2 s.
    QTRY_COMPARE_WITH_TIMEOUT(status->text(),
                              QStringLiteral("Reconnecting to %1… Connection refused — trying again in 1 s").arg(where),
                              3000);
    QTRY_VERIFY_WITH_TIMEOUT(status->text().endsWith(QStringLiteral("Connection refused — trying again in 2 s")), 5000);
  }

  // The shown record follows new data only while the scroll bar sits on the newest record.
  void shownRecordFollowsTheNewestOnlyWhenTheUserIsOnIt() {
    ConnectTo();
    QTcpSocket* peer = Accept();
    QVERIFY(peer);
    auto* scroll = f->Find<QScrollBar>(QStringLiteral("HScroll1"));
    auto* position = f->Find<QLineEdit>(QStringLiteral("Text2"));
    auto* beacon = f->Find<QPlainTextEdit>(QStringLiteral("Text5"));
    QVERIFY(scroll && position && beacon);
    QVERIFY(scroll->isEnabled());
    // Channel 5 starts selected, the same channel chosen after a load.
    QCOMPARE(f->form->SelectedChannel(), 5);  // as after a load

    peer->write(Sensors(3) + Framed(test::BeaconFrame("KSTV1 LIVE IN WINDOW  ")));
    // The beacon frame is no sensor record, so three records give #3 / 3, and its text fills
    // Text5.
    QTRY_COMPARE_WITH_TIMEOUT(position->text(), QStringLiteral("#3 / 3"), 5000);
    QCOMPARE(scroll->value(), 3);
    QCOMPARE(f->form->ScrollMaximum(), 3);
    QCOMPARE(beacon->toPlainText(), QStringLiteral("KSTV1 LIVE IN WINDOW  "));

    // Stepping back to record 1 must hold the scroll position while two new records raise the
    // maximum to 5.
    scroll->setValue(1);  // the user steps back
    peer->write(Sensors(2));
    QTRY_COMPARE_WITH_TIMEOUT(f->form->ScrollMaximum(), 5, 5000);
    QCOMPARE(scroll->value(), 1);
    QCOMPARE(position->text(), QStringLiteral("#1 / 5"));

    // Back on record 5 the position follows again, so one more record shows #6 / 6.
    scroll->setValue(5);  // back on the newest: followed again
    peer->write(Sensors(1));
    QTRY_COMPARE_WITH_TIMEOUT(position->text(), QStringLiteral("#6 / 6"), 5000);
  }

  void openingFilesWhileConnectedDisconnectsAndSaysSo() {
    ConnectTo();
    QVERIFY(Accept());
    // KESTAVON_SOURCE_DIR must expand to a string literal, since it is concatenated with the path
    // here.
    const std::string sample = KESTAVON_SOURCE_DIR "/samples/pass1.kss";
    f->form->OpenFiles({sample}, [](const std::string&) { return CaptureKind::Kiss; });
    QVERIFY(!f->form->Live());
    // The disconnect is reported as a notice, not a message box, so messages stays empty.
    QVERIFY(f->notices.contains(QStringLiteral("Disconnected from %1 to read the files.").arg(where)));
    QVERIFY(f->messages.isEmpty());
    // The sample file was read, so at least one sensor record exists.
    QVERIFY(f->form->State().SensorCount > 0);
  }

 private:
  // Queues the answer for this server and asserts the form went live right after OnConnectTnc.
  void ConnectTo() {
    f->connectAnswers.push_back(ConnectChoice{QStringLiteral("127.0.0.1"), server.serverPort(), QString()});
    f->form->OnConnectTnc();
    QVERIFY(f->form->Live());
  }
  // Waits up to 5 s for the form's connection; null when none arrives.
  QTcpSocket* Accept() { return server.waitForNewConnection(5000) ? server.nextPendingConnection() : nullptr; }

  QTcpServer server;
  QString where;
  std::unique_ptr<FormFixture> f;
};

}  // namespace kestavon

QTEST_MAIN(kestavon::LiveWindowTest)
#include "live_window_test.moc"
