// Alerts from the window: a live connection to a TNC played by the test
// sends each rising alarm through the user's command and web hook
// (kestavon.ini); a load of the same frames sends none.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "support/frames.h"
#include "support/http_test_server.h"
#include "viewer/limits/window_limits.h"
#include "viewer/window/form_fixture.h"

namespace kestavon {
namespace {

using testing::FormFixture;

// A sensor frame whose CPU Temp (channel 9) reads `celsius`.
QByteArray SensorWithCpuTemp(double celsius, uint8_t second) {
  // The last field of the sensor frame is `second`, so each frame built here differs from the
  // others.
  test::Bytes sensor = test::SensorFrame({16, 4, 3, 10, 0, second});
  // Stores celsius × 16 as a little-endian int16 at byte 42; 75 °C becomes 1200, which the form
  // reads back as 75.0 on channel 9.
  test::PutLE(sensor, 42, static_cast<int16_t>(celsius * 16));
  const test::Bytes framed = kiss::Framed(sensor);
  // Copies the KISS-framed bytes into a QByteArray so they can be written to the socket or to a
  // capture file.
  return QByteArray(reinterpret_cast<const char*>(framed.data()), static_cast<qsizetype>(framed.size()));
}

// Green, then red: one rise.
QByteArray RisingFrames() { return SensorWithCpuTemp(20, 1) + SensorWithCpuTemp(75, 2); }

// Parses each non-empty line as one JSON object; a missing file yields an empty list, so the polls
// below can begin before the command has written anything.
QList<QJsonObject> JsonLines(const QString& path) {
  QFile file(path);
  QList<QJsonObject> lines;
  if (!file.open(QIODevice::ReadOnly)) return lines;
  for (const QByteArray& line : file.readAll().split('\n')) {
    // A line that is not a JSON object parses to an empty object rather than being skipped.
    if (!line.isEmpty()) lines << QJsonDocument::fromJson(line).object();
  }
  return lines;
}

}  // namespace

class LiveWindowAlertsTest : public QObject {
  Q_OBJECT

 private slots:
  // The one test object lives through all test functions, so the folder, server and hook persist
  // while the form is rebuilt for each test.
  void init() {
    QVERIFY(folder.isValid());
    // Port 0 lets the system pick a free port; Connect reads it back with serverPort().
    QVERIFY(tnc.listen(QHostAddress::LocalHost, 0));
    QVERIFY(hook.listening());
    // The hook's recorded requests carry over between tests unless they are cleared here.
    hook.requests.clear();
    QFile limits(folder.filePath(QStringLiteral("limits.conf")));
    QVERIFY(limits.open(QIODevice::WriteOnly));
    // Channel 9 gets a limits line under which 20 °C evaluates green and 75 °C red, as the
    // assertions below rely on.
    limits.write("9 - - 60 70\n");
    limits.close();
    received = folder.filePath(QStringLiteral("received.jsonl"));
    // Built after limits.conf is written, because the fixture takes that file's path.
    f = std::make_unique<FormFixture>(RegionalForms(), folder.path(), 500,
                                      limits.fileName().toStdString());
  }
  void cleanup() {
    // The form is destroyed before the server closes; the received file is then removed because
    // the folder outlives the test.
    f.reset();
    tnc.close();
    QFile::remove(received);
  }

  void riseSendsOneAlertThroughTheCommandAndTheHook() {
    // With `cat` and no file argument, the alert must arrive on the command's standard input; each
    // alert appends one JSON line to the received file.
    Settings({{"alerts/command", QStringLiteral("cat >> '%1'").arg(received)},
              {"alerts/webhook", hook.Url()},
              {"archive/station", QStringLiteral("Ridge")}});
    QTcpSocket* peer = Connect();
    QVERIFY(peer);
    peer->write(RisingFrames());
    // Each wait allows up to 10 s for the command and the HTTP post, which finish outside the
    // test's control.
    QTRY_COMPARE_WITH_TIMEOUT(JsonLines(received).size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(hook.requests.size(), 1, 10000);
    const QJsonObject alert = JsonLines(received).at(0);
    QCOMPARE(alert.value("channel").toInt(), 9);
    QCOMPARE(alert.value("caption").toString(), QStringLiteral("CPU Temp"));
    QCOMPARE(alert.value("level").toString(), QStringLiteral("red"));
    QCOMPARE(alert.value("value").toDouble(), 75.0);
    // The red reading is the second sensor record, so the alert names record 2.
    QCOMPARE(alert.value("record").toInt(), 2);
    QCOMPARE(alert.value("station").toString(), QStringLiteral("Ridge"));
    // The receive time is taken from the alert itself, since the test cannot know it beforehand.
    QCOMPARE(alert.value("text").toString(),
             QStringLiteral("Kestavon-1 CPU Temp is red: 75.00 C at %1 (station Ridge)")
                 .arg(alert.value("rx_time").toString()));
    // The webhook body must be the same JSON object the command received.
    QCOMPARE(QJsonDocument::fromJson(hook.requests.at(0).body).object(), alert);

    // Still red: nothing more goes out.
    peer->write(SensorWithCpuTemp(76, 3));
    // Waiting for the third record proves the frame was handled; the further 1.5 s leaves time for
    // any late alert before the counts are checked.
    QTRY_COMPARE_WITH_TIMEOUT(f->form->State().SensorCount, 3, 5000);
    QTest::qWait(1500);
    QCOMPARE(JsonLines(received).size(), 1);
    QCOMPARE(hook.requests.size(), 1);
    // On failure the message lists whatever the form reported.
    QVERIFY2(f->notices.isEmpty(), qPrintable(f->notices.join('\n')));
  }

  void failingCommandIsSaidInTheWindow() {
    // A command that exits with status 3 must be reported in the window.
    Settings({{"alerts/command", QStringLiteral("exit 3")}});
    QTcpSocket* peer = Connect();
    QVERIFY(peer);
    peer->write(RisingFrames());
    const QString said = QStringLiteral("alert command for channel 9 \"CPU Temp\" exited with status 3");
    QTRY_VERIFY_WITH_TIMEOUT(f->notices.contains(said), 10000);
  }

  void webhookThatIsNoUrlIsSaidAndTheCommandStillRuns() {
    Settings({{"alerts/command", QStringLiteral("cat >> '%1'").arg(received)},
              {"alerts/webhook", QStringLiteral("chat.example.org/hook")}});
    QTcpSocket* peer = Connect();
    QVERIFY(peer);
    // The bad webhook is reported as soon as the connection starts, before any frame is sent.
    QCOMPARE(f->notices, QStringList{QStringLiteral(
                             "alerts/webhook in kestavon.ini is no http:// or https:// URL; alerts are not posted")});
    peer->write(RisingFrames());
    // The command still receives the alert despite the rejected webhook.
    QTRY_COMPARE_WITH_TIMEOUT(JsonLines(received).size(), 1, 10000);
  }

  void loadOfTheSameAlarmsSendsNone() {
    Settings({{"alerts/command", QStringLiteral("cat >> '%1'").arg(received)}, {"alerts/webhook", hook.Url()}});
    // Connected first, so the window's alerts are running when the load comes.
    QVERIFY(Connect());
    const QString capture = folder.filePath(QStringLiteral("rising.kss"));
    QFile file(capture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Records 1..4 hold two rises, 20 to 75 °C twice, all read from the file rather than the live
    // link.
    file.write(RisingFrames() + SensorWithCpuTemp(20, 3) + SensorWithCpuTemp(75, 4));
    file.close();
    f->form->OpenFiles({capture.toStdString()}, [](const std::string&) { return CaptureKind::Kiss; });
    QTRY_COMPARE_WITH_TIMEOUT(f->form->State().SensorCount, 4, 5000);
    // Exactly one channel is red after the load, so the absence of alerts below is not due to
    // missing alarms.
    QCOMPARE(f->form->Limits().Evaluation().ChannelsAt(LimitLevel::Red), 1);  // the alarms are there
    QTest::qWait(2500);
    // The command never ran, so the received file was never created.
    QVERIFY(!QFile::exists(received));
    QCOMPARE(hook.requests.size(), 0);
  }

 private:
  // Clears the user-scope kestavon.ini before writing, so keys from an earlier test do not carry
  // over; sync() writes it to disk before the form reads it on connecting.
  void Settings(std::initializer_list<std::pair<const char*, QString>> values) {
    QSettings user(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kestavon"), QStringLiteral("kestavon"));
    user.clear();
    for (const auto& [key, value] : values) user.setValue(QLatin1String(key), value);
    user.sync();
  }
  QTcpSocket* Connect() {
    // Queues a scripted answer for the connect question: this host and the server's port.
    f->connectAnswers.push_back(ConnectChoice{QStringLiteral("127.0.0.1"), tnc.serverPort(), QString()});
    f->form->OnConnectTnc();
    // Returns null when the form did not go live; otherwise waits up to 5 s for the form's
    // connection and returns the accepted socket, a child of the server.
    if (!f->form->Live()) return nullptr;
    return tnc.waitForNewConnection(5000) ? tnc.nextPendingConnection() : nullptr;
  }

  QTemporaryDir folder;
  QString received;
  // Plays the TNC: the test writes frames into the socket it accepts.
  QTcpServer tnc;
  // Local HTTP server that records each request the alert hook makes.
  test::HttpTestServer hook;
  std::unique_ptr<FormFixture> f;
};

}  // namespace kestavon

QTEST_MAIN(kestavon::LiveWindowAlertsTest)
#include "live_window_alerts_test.moc"
