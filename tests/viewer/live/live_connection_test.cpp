// The window's live input without the window: the connect dialog, the
// remembered choice and the connection's status and pace.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <QComboBox>
#include <QRadioButton>
#include <filesystem>

#include "live/pty_pair.h"
#include "support/frames.h"
#include "viewer/live/connect_dialog.h"

namespace kestavon {
namespace {

// Wraps a test frame with kiss::Framed and copies its bytes into a QByteArray that
// QTcpSocket::write accepts.
QByteArray Framed(const test::Bytes& frame) {
  const test::Bytes framed = kiss::Framed(frame);
  return QByteArray(reinterpret_cast<const char*>(framed.data()), static_cast<qsizetype>(framed.size()));
}

}  // namespace

// The slots share one settings store, cleared only in initTestCase. QtTest runs slots in
// declaration order, so the defaults check must stay ahead of every slot that remembers a choice.
class LiveConnectionTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Test mode points QStandardPaths at test locations, so the user's real settings are left
    // alone. The clear then makes the defaults check independent of earlier runs.
    QStandardPaths::setTestModeEnabled(true);
    QSettings(QSettings::IniFormat, QSettings::UserScope, "kestavon", "kestavon").clear();
  }

  void choiceStartsAtLocalhost8001AndRemembersTheLastOne() {
    const ConnectChoice first = LastConnectChoice();
    QCOMPARE(first.host, QStringLiteral("localhost"));
    QCOMPARE(first.port, quint16(8001));
    QVERIFY(first.recordPath.isEmpty());

    // The initializer fills host, port and record path in that order.
    RememberConnectChoice({QStringLiteral("tnc.example"), 9001, QStringLiteral("/tmp/pass.kss")});
    const ConnectChoice last = LastConnectChoice();
    QCOMPARE(last.host, QStringLiteral("tnc.example"));
    QCOMPARE(last.port, quint16(9001));
    QCOMPARE(last.recordPath, QStringLiteral("/tmp/pass.kss"));
    // The user's own settings file in the config folder, not conf.ini.
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope, "kestavon", "kestavon").fileName();
    QVERIFY2(file.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)),
             qPrintable(file));
    QVERIFY(file.endsWith(QStringLiteral("kestavon/kestavon.ini")));
  }

  void dialogShowsTheInitialChoiceAndGivesWhatWasTyped() {
    // The dialog starts from this choice; Choice() reads back whatever the fields hold at call
    // time.
    ConnectDialog dialog({QStringLiteral("localhost"), 8001, QString()});
    auto* host = dialog.findChild<QLineEdit*>(QStringLiteral("ConnectHost"));
    auto* port = dialog.findChild<QSpinBox*>(QStringLiteral("ConnectPort"));
    auto* record = dialog.findChild<QLineEdit*>(QStringLiteral("ConnectRecord"));
    QVERIFY(host && port && record);
    QCOMPARE(host->text(), QStringLiteral("localhost"));
    QCOMPARE(port->value(), 8001);
    // The surrounding spaces must be trimmed by Choice(); port and record path come back as typed.
    host->setText(QStringLiteral(" 10.0.0.5 "));
    port->setValue(8101);
    record->setText(QStringLiteral("/data/live.kss"));
    const ConnectChoice choice = dialog.Choice();
    QCOMPARE(choice.host, QStringLiteral("10.0.0.5"));
    QCOMPARE(choice.port, quint16(8101));
    QCOMPARE(choice.recordPath, QStringLiteral("/data/live.kss"));
  }

  void statusLineFollowsTheConnection() {
    QTcpServer server;
    // Port 0 lets the system pick a free port, read back through serverPort().
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const QString where = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    TelemetryState state;
    const RegionalForms forms;
    QString error;
    // Start returns null and fills `error` when it cannot begin. Here it must succeed, and the
    // status reads "Connecting" before the server accepts.
    auto connection = LiveConnection::Start({QStringLiteral("127.0.0.1"), server.serverPort(), QString()}, state,
                                            forms, error);
    QVERIFY(connection);
    QCOMPARE(connection->StatusText(), QStringLiteral("Connecting to %1…").arg(where));
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    // QTRY_COMPARE keeps the event loop running until the status changes or the timeout passes.
    QTRY_COMPARE_WITH_TIMEOUT(connection->StatusText(), QStringLiteral("Connected to %1 — 0 frames").arg(where), 5000);

    // Three frames arrive in one write. All three are counted, but only the sensor frame adds a
    // sensor record.
    peer->write(Framed(test::SensorFrame()) + Framed(test::PowerFrame()) +
                Framed(test::BeaconFrame("KSTV1 WINDOW          ")));
    QTRY_COMPARE_WITH_TIMEOUT(connection->StatusText(), QStringLiteral("Connected to %1 — 3 frames").arg(where), 5000);
    QCOMPARE(state.SensorCount, 1);
    std::string beacon;
    // TakeBeacon hands over the received beacon text once; the second call returning false shows
    // it was consumed.
    QVERIFY(QTest::qWaitFor([&] { return connection->TakeBeacon(beacon); }, 2000));
    QCOMPARE(beacon, std::string("KSTV1 WINDOW          "));
    QVERIFY(!connection->TakeBeacon(beacon));

    // Dropping the peer must switch the status to reconnecting.
    peer->abort();
    QTRY_VERIFY_WITH_TIMEOUT(connection->StatusText().startsWith(QStringLiteral("Reconnecting to %1… ").arg(where)),
                             5000);
  }

  // A refused TNC: the reason and the next attempt, counting down.
  void refusedConnectionSaysWhyAndWhenItIsTriedAgain() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const QString where = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    const quint16 port = server.serverPort();
    // Closing the listener right after taking its port leaves a local port that refuses
    // connections.
    server.close();
    TelemetryState state;
    const RegionalForms forms;
    QString error;
    auto connection = LiveConnection::Start({QStringLiteral("127.0.0.1"), port, QString()}, state, forms, error);
    QVERIFY(connection);
    const QString refused = QStringLiteral("Reconnecting to %1… Connection refused — trying again ").arg(where);
    // Attempts after 0.5, 1 and 2 s, then 4 s.
    QTRY_COMPARE_WITH_TIMEOUT(connection->StatusText(), refused + QStringLiteral("in 1 s"), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(connection->StatusText(), refused + QStringLiteral("in 4 s"), 6000);
    QTRY_COMPARE_WITH_TIMEOUT(connection->StatusText(), refused + QStringLiteral("in 3 s"), 2000);
    // The window hears of the countdown without any news from the TNC.
    QSignalSpy updates(connection.get(), &LiveConnection::Updated);
    // Updated must fire from the countdown alone, within two countdown periods, even though no
    // data arrives.
    QVERIFY(updates.wait(2 * LiveConnection::kCountdownMs));
  }

  void floodIsShownAtMostTenTimesASecond() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    TelemetryState state;
    const RegionalForms forms;
    QString error;
    auto connection = LiveConnection::Start({QStringLiteral("127.0.0.1"), server.serverPort(), QString()}, state,
                                            forms, error);
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    // The spy is attached after the server accepts; the first signal is the connection itself,
    // cleared so only frame-driven updates are counted.
    QSignalSpy updates(connection.get(), &LiveConnection::Updated);
    QVERIFY(QTest::qWaitFor([&] { return !updates.isEmpty(); }, 5000));  // the connection itself
    updates.clear();

    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    // For about one second, bursts of 20 frames go out every few milliseconds, far more often than
    // the update pace.
    while (clock.elapsed() < 1000) {
      QByteArray burst;
      for (int i = 0; i < 20; ++i) burst += Framed(test::SensorFrame());
      peer->write(burst);
      sent += 20;
      QTest::qWait(5);
    }
    // Every frame sent must reach the session's count, so the limit on updates must not drop
    // frames.
    QTRY_COMPARE_WITH_TIMEOUT(connection->Session().summary().frames.sensor, static_cast<long long>(sent), 5000);
    // Waiting two update periods lets a pending update arrive before the count is checked.
    QTest::qWait(LiveConnection::kUpdateMs * 2);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(updates.size() >= 5, qPrintable(QString::number(updates.size())));
    // At ten updates a second, 1300 elapsed milliseconds would allow at most 14 updates; at least
    // 5 show that updates kept coming during the flood.
    QVERIFY2(updates.size() <= elapsed / LiveConnection::kUpdateMs + 1,
             qPrintable(QStringLiteral("%1 updates in %2 ms").arg(updates.size()).arg(elapsed)));
  }

  void dialogOffersTcpOrASerialPortWithThePortsPresent() {
    // A port with an empty description is listed by path alone; one with a description is listed
    // as "path — description".
    const std::vector<SerialPortInfo> ports = {{"/dev/rfcomm0", ""}, {"/dev/ttyACM0", "Mobilinkd TNC3"}};
    ConnectDialog dialog({QStringLiteral("localhost"), 8001, QString()}, nullptr, ports);
    auto* tcp = dialog.findChild<QRadioButton*>(QStringLiteral("ConnectTcp"));
    auto* serial = dialog.findChild<QRadioButton*>(QStringLiteral("ConnectSerial"));
    auto* host = dialog.findChild<QLineEdit*>(QStringLiteral("ConnectHost"));
    auto* device = dialog.findChild<QComboBox*>(QStringLiteral("ConnectDevice"));
    auto* baud = dialog.findChild<QComboBox*>(QStringLiteral("ConnectBaud"));
    QVERIFY(tcp && serial && host && device && baud);
    // TCP is the default, and the serial widgets stay hidden until serial is chosen; the baud list
    // starts at 9600.
    QVERIFY(tcp->isChecked());
    QVERIFY(host->isVisibleTo(&dialog));
    QVERIFY(!device->isVisibleTo(&dialog));
    QVERIFY(!baud->isVisibleTo(&dialog));
    QCOMPARE(device->count(), 2);
    QCOMPARE(device->itemText(0), QStringLiteral("/dev/rfcomm0"));
    QCOMPARE(device->itemText(1), QStringLiteral("/dev/ttyACM0 — Mobilinkd TNC3"));
    QCOMPARE(baud->currentText(), QStringLiteral("9600"));

    serial->setChecked(true);
    QVERIFY(!host->isVisibleTo(&dialog));
    QVERIFY(device->isVisibleTo(&dialog));
    QVERIFY(baud->isVisibleTo(&dialog));
    device->setCurrentIndex(1);
    baud->setCurrentIndex(baud->findText(QStringLiteral("57600")));
    ConnectChoice choice = dialog.Choice();
    QVERIFY(choice.serial);
    QCOMPARE(choice.device, QStringLiteral("/dev/ttyACM0"));
    QCOMPARE(choice.baud, 57600);
    // A path typed in: a software modem's pseudo-terminal.
    device->setEditText(QStringLiteral(" /tmp/modem-pty "));
    QCOMPARE(dialog.Choice().device, QStringLiteral("/tmp/modem-pty"));
    device->setEditText(QString());
    QVERIFY(dialog.Choice().IsEmpty());
  }

  void serialChoiceIsRememberedAndShownAgain() {
    ConnectChoice serial;
    serial.serial = true;
    serial.device = QStringLiteral("/dev/ttyACM0");
    serial.baud = 57600;
    RememberConnectChoice(serial);
    const ConnectChoice last = LastConnectChoice();
    QVERIFY(last.serial);
    QCOMPARE(last.device, QStringLiteral("/dev/ttyACM0"));
    QCOMPARE(last.baud, 57600);
    ConnectDialog dialog(last, nullptr, {{"/dev/rfcomm0", ""}, {"/dev/ttyACM0", "Mobilinkd TNC3"}});
    QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("ConnectSerial"))->isChecked());
    // The remembered device is found among the listed ports and selected by index.
    QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("ConnectDevice"))->currentIndex(), 1);
    QCOMPARE(dialog.Choice().device, QStringLiteral("/dev/ttyACM0"));
    QCOMPARE(dialog.Choice().baud, 57600);
    // The next TCP choice is a TCP choice again.
    RememberConnectChoice({QStringLiteral("localhost"), 8001, QString()});
    QVERIFY(!LastConnectChoice().serial);
  }

  void statusLineFollowsASerialDeviceThroughItsReopening() {
    QTemporaryDir folder;
    const QString link = folder.filePath(QStringLiteral("ttyACM0"));
    auto pty = std::make_unique<test::PtyPair>();
    QVERIFY(pty->ok());
    // The symlink gives a device path that can be deleted later, standing for a device that goes
    // away.
    std::filesystem::create_symlink(pty->path(), link.toStdString());
    TelemetryState state;
    const RegionalForms forms;
    QString error;
    ConnectChoice choice;
    choice.serial = true;
    choice.device = link;
    choice.baud = 57600;
    auto connection = LiveConnection::Start(choice, state, forms, error);
    QVERIFY2(connection, qPrintable(error));
    // For a serial choice, HostPort reports the device path and the status starts as "Opened"
    // rather than "Connecting".
    QCOMPARE(connection->HostPort(), link);
    QCOMPARE(connection->StatusText(), QStringLiteral("Opened %1 — 0 frames").arg(link));
    const test::Bytes frames = test::Concat({test::Kiss(test::SensorFrame()), test::Kiss(test::PowerFrame())});
    QVERIFY(pty->Write(frames));
    QTRY_COMPARE_WITH_TIMEOUT(connection->StatusText(), QStringLiteral("Opened %1 — 2 frames").arg(link), 5000);
    pty->Close();
    // Once the pseudo-terminal is closed and its link removed, reopening fails with the system's
    // error text, and the status shows it with the retry countdown.
    std::filesystem::remove(link.toStdString());
    QTRY_COMPARE_WITH_TIMEOUT(connection->StatusText(),
                              QStringLiteral("Reopening %1… No such file or directory — trying again in 1 s").arg(link),
                              3000);
  }

  void pathThatIsNoSerialDeviceIsRefused() {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("pass.kss"));
    // An empty regular file at the chosen path: Start must refuse it by its file type and return
    // null.
    QFile(file).open(QIODevice::WriteOnly);
    TelemetryState state;
    const RegionalForms forms;
    QString error;
    ConnectChoice choice;
    choice.serial = true;
    choice.device = file;
    QVERIFY(!LiveConnection::Start(choice, state, forms, error));
    QCOMPARE(error, file + QStringLiteral(" is a regular file, not a serial device"));
  }

  void recordingThatCannotBeOpenedIsSaidAndNothingConnects() {
    QTemporaryDir folder;
    TelemetryState state;
    const RegionalForms forms;
    QString error;
    // The record path is a directory, so opening the recording fails. Start returns null with that
    // reason, and no connection is made.
    auto connection =
        LiveConnection::Start({QStringLiteral("127.0.0.1"), 9, folder.path()}, state, forms, error);
    QVERIFY(!connection);
    QCOMPARE(error, folder.path() + QStringLiteral(" cannot be recorded to: Is a directory"));
  }
};

}  // namespace kestavon

QTEST_MAIN(kestavon::LiveConnectionTest)
#include "live_connection_test.moc"
