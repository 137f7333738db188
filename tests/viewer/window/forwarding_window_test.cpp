// Archive → Forwarding…: the settings the dialog keeps (the keys `kestavon
// forward` reads), and the frames the window archives reaching a SiDS
// endpoint on 127.0.0.1 once each, with the outbox's state in the dialog.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "forward/sids_endpoint.h"
#include "form_fixture.h"
#include "kestavon_version.h"
#include "live/qt_wait.h"
#include "support/frames.h"
#include "viewer/window/forwarding_dialog.h"

namespace kestavon::testing {
namespace {

// A sensor, a power and a beacon frame received a second apart.
std::string WriteCapture(const QTemporaryDir& folder) {
  // The capture is written into the folder the caller passes in, so it is removed along with that
  // folder.
  const std::string path = folder.filePath(QStringLiteral("pass.kss")).toStdString();
  // Each payload frame follows its own timestamp frame, all KISS-wrapped and joined into one byte
  // stream, giving three payloads one second apart.
  const test::Bytes bytes =
      test::Concat({test::Kiss(test::TimestampFrame("2026-05-01 10:00:00")), test::Kiss(test::SensorFrame()),
                    test::Kiss(test::TimestampFrame("2026-05-01 10:00:01")), test::Kiss(test::PowerFrame()),
                    test::Kiss(test::TimestampFrame("2026-05-01 10:00:02")), test::Kiss(test::BeaconFrame("KSTV1 FWD"))});
  // Opened in binary mode so the bytes reach the file unchanged; the temporary stream closes at
  // the end of the statement, so the file is complete before the path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A missing table yields an empty list and a missing cell an empty string, so the callers'
// comparisons fail instead of dereferencing null.
QStringList OutboxRow(const ForwardingDialog* dialog, int row) {
  const auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("ForwardingOutbox"));
  QStringList cells;
  for (int column = 0; table != nullptr && column < table->columnCount(); ++column) {
    cells << (table->item(row, column) != nullptr ? table->item(row, column)->text() : QString());
  }
  return cells;
}

}  // namespace

class ForwardingWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test: a fresh home with the XDG folders and QSettings' user scope pointed
  // into it, so no settings pass between tests. home_ keeps the folder alive until the next init
  // replaces it.
  void init() {
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", home_->filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home_->filePath(QStringLiteral("data")).toUtf8());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home_->filePath(QStringLiteral("config")));
  }

  void theDialogKeepsWhatTheForwardCommandReads() {
    // The fixture is given the same config folder; without it, the fixture would redirect
    // QSettings to a folder of its own.
    FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")));
    f.form->OnArchiveForwarding();
    ForwardingDialog* dialog = f.form->Forwarding();
    QVERIFY(dialog != nullptr);
    dialog->findChild<QCheckBox*>(QStringLiteral("ForwardingOn"))->setChecked(true);
    // Padding spaces and blank lines are given on purpose; the stored list must hold the one
    // trimmed address.
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("ForwardingServers"))
        ->setPlainText(QStringLiteral(" https://sids.example.org/telemetry \n\n"));
    dialog->findChild<QLineEdit*>(QStringLiteral("ForwardingCallsign"))->setText(QStringLiteral("DL0ABC"));
    dialog->findChild<QLineEdit*>(QStringLiteral("ForwardingLatitude"))->setText(QStringLiteral("49.73145"));
    // Enter triggers the dialog's default button, which accepts it and stores the fields.
    QTest::keyClick(dialog, Qt::Key_Enter);  // OK
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kestavon"), QStringLiteral("kestavon"));
    QCOMPARE(settings.value(QStringLiteral("forward/on")).toBool(), true);
    QCOMPARE(settings.value(QStringLiteral("forward/servers")).toStringList(),
             QStringList{QStringLiteral("https://sids.example.org/telemetry")});
    QCOMPARE(settings.value(QStringLiteral("forward/callsign")).toString(), QStringLiteral("DL0ABC"));
    QCOMPARE(settings.value(QStringLiteral("forward/latitude")).toString(), QStringLiteral("49.73145"));

    // Opened again it shows them, and why nothing can go yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.form->OnArchiveForwarding();
    dialog = f.form->Forwarding();
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("ForwardingCallsign"))->text(), QStringLiteral("DL0ABC"));
    const QString problem = dialog->findChild<QLabel*>(QStringLiteral("ForwardingProblem"))->text();
    QVERIFY2(problem.startsWith(QStringLiteral("Nothing is forwarded: ")), qPrintable(problem));
    QCOMPARE(OutboxRow(dialog, 0).value(0), QStringLiteral("https://sids.example.org/telemetry"));
  }

  void archivedFramesReachTheServerOnceEach() {
    test::SidsEndpoint endpoint;
    endpoint.version = QString::fromLatin1(kProgramVersion);
    // Frames are counted by the endpoint; its number callback returning 1 makes each first attempt
    // succeed.
    endpoint.number = [](const QString&) { return 1; };  // every first try succeeds
    {
      QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kestavon"),
                         QStringLiteral("kestavon"));
      // Keeping every batch makes the loaded frames go into the archive, which is what the
      // forwarders send from.
      settings.setValue(QStringLiteral("archive/keep"), true);
      settings.setValue(QStringLiteral("forward/on"), true);
      settings.setValue(QStringLiteral("forward/servers"), QStringList{endpoint.Url().toString()});
      settings.setValue(QStringLiteral("forward/callsign"), endpoint.callsign);
      settings.setValue(QStringLiteral("forward/latitude"), QStringLiteral("49.73145"));
      settings.setValue(QStringLiteral("forward/longitude"), QStringLiteral("8.95564"));
      settings.setValue(QStringLiteral("forward/norad"), endpoint.norad);
    }
    FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")));
    const std::string capture = WriteCapture(f.folder);
    f.form->OpenFiles({capture}, [](const std::string&) { return CaptureKind::Kiss; });
    // Waits up to 20 seconds for three distinct frames, with the event loop running; successes
    // maps each frame to how often it arrived.
    QVERIFY(test::WaitUntil([&] { return endpoint.successes.size() == 3; }, 20'000));
    QVERIFY2(endpoint.wrong.isEmpty(), qPrintable(endpoint.wrong.join(' ')));
    // The first frame's time comes from the capture's first timestamp frame, sent as UTC with
    // milliseconds.
    QCOMPARE(endpoint.timestamps.front(), QStringLiteral("2026-05-01T10:00:00.000Z"));

    // The same batch again: the frames are in the archive and delivered,
    // nothing goes twice.
    f.form->OpenFiles({capture}, [](const std::string&) { return CaptureKind::Kiss; });
    // The predicate is never true, so this only runs the event loop for 4 seconds, long enough for
    // the forwarders to try again; the result is ignored.
    test::WaitUntil([] { return false; }, 4000);  // a look of the forwarders
    for (const auto& [frame, count] : endpoint.successes) QCOMPARE(count, 1);
    QCOMPARE(endpoint.successes.size(), size_t{3});

    f.form->OnArchiveForwarding();
    const QStringList row = OutboxRow(f.form->Forwarding(), 0);
    // The first four cells of the server's outbox row are the URL, the three delivered frames and
    // zero in each of the next two columns.
    QCOMPARE(row.mid(0, 4), (QStringList{endpoint.Url().toString(), "3", "0", "0"}));
  }

 private:
  std::unique_ptr<QTemporaryDir> home_;
};

}  // namespace kestavon::testing

QTEST_MAIN(kestavon::testing::ForwardingWindowTest)
#include "forwarding_window_test.moc"
