// The window with its archive on the test run's PostgreSQL server
// (archive/path is a postgresql:// address): Add this batch, Keep every
// batch, Archive information and the Plots of the archive work on it as on a
// file, and no password the address holds is shown.
#include <QAction>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QFile>
#include <QtTest>
#include <fstream>

#include "archive_open/open_archive.h"
#include "archive_open/server_engine.h"
#include "archive_postgres/pg_connection.h"
#include "archive_postgres/postgres_engine.h"
#include "form_fixture.h"
#include "support/frames.h"
#include "viewer/plots/plots_window.h"
#include "viewer/shared/user_settings.h"
#include "viewer/window/archive_info_window.h"
#include "viewer/window/form1_archive.h"

namespace kestavon::testing {
namespace {

using test::Concat;
using test::Kiss;

// Database that init makes afresh and cleanup drops; the archive address given to the window
// points at it instead of the server's postgres database.
constexpr char kDatabase[] = "window_archive";

// Writes six frames and returns the path: timestamp frames for seconds :00, :01 and :02 of
// `minute`, each followed by one sensor, power or beacon frame. The archive counts three frames
// per capture.
std::string WriteCapture(const QTemporaryDir& folder, const QString& name, const std::string& minute) {
  const std::string path = folder.filePath(name).toStdString();
  const test::Bytes bytes = Concat({Kiss(test::TimestampFrame(minute + ":00")), Kiss(test::SensorFrame()),
                                    Kiss(test::TimestampFrame(minute + ":01")), Kiss(test::PowerFrame()),
                                    Kiss(test::TimestampFrame(minute + ":02")),
                                    Kiss(test::BeaconFrame("KSTV1 ARCHIVE"))});
  // The unnamed stream is flushed and closed at the end of this statement, so the file is complete
  // before its path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

QString Text(const FormFixture& f, const char* name) { return f.Find<QLineEdit>(QString::fromLatin1(name))->text(); }

// Opens the archive afresh for reading and counts every frame it scans, so the count comes from
// the server and not from the window; gives 0 when the address cannot be opened.
size_t FramesOnServer(const std::string& address) {
  std::unique_ptr<archive::ArchiveStore> store;
  size_t frames = 0;
  if (!archive::OpenArchive(address, archive::OpenMode::Reading, store).ok()) return 0;
  store->Scan({}, [&](const archive::StoredFrame&) { return ++frames > 0; });
  return frames;
}

}  // namespace

class SharedArchiveWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before all tests, so the PostgreSQL engine is in place before any window or
  // FramesOnServer opens a server address.
  void initTestCase() { archive::UseServerEngine(archive_postgres::PostgresEngine()); }

  void init() {
    // Config, data and QSettings paths all point into a new temporary folder for each test, so no
    // test sees another's settings or the user's own.
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", home_->filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home_->filePath(QStringLiteral("data")).toUtf8());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home_->filePath(QStringLiteral("config")));
    // The first line of this file is the admin address of the server the test run started; an
    // empty line means the server did not start.
    std::ifstream in(KESTAVON_TEST_POSTGRES_ADDRESS_FILE);
    std::string server;
    std::getline(in, server);
    QVERIFY2(!server.empty(), "the test run's PostgreSQL server did not start");
    std::string error;
    admin_ = archive_postgres::Connection::Open(server, error);
    QVERIFY2(admin_ != nullptr, error.c_str());
    // Dropped first, with its result ignored, so a database left by an interrupted run does not
    // make CREATE fail.
    admin_->Run(std::string("DROP DATABASE IF EXISTS ") + kDatabase + " WITH (FORCE)");
    QVERIFY(admin_->Run(std::string("CREATE DATABASE ") + kDatabase).Ok());
    // Swaps the 10 characters /postgres? for /window_archive? and keeps the options:
    // …/postgres?x=y becomes …/window_archive?x=y. The admin address must contain /postgres?, or
    // replace throws at npos.
    shown_ = server.replace(server.find("/postgres?"), 10, std::string("/") + kDatabase + "?");
    // The local server takes no password; the window must not show it all the same.
    address_ = shown_ + "&password=s3cret";
    // The window takes its archive from this setting, as the first test checks; the password is
    // there only to check that nothing shown or saved holds it.
    UserSettings().setValue(QStringLiteral("archive/path"), QString::fromStdString(address_));
  }

  void cleanup() {
    // Also runs after a failed test; FORCE ends other sessions still open on the database, so the
    // drop is not refused.
    if (admin_) admin_->Run(std::string("DROP DATABASE IF EXISTS ") + kDatabase + " WITH (FORCE)");
  }

  void addInformationAndPlotsWorkOnTheServer() {
    FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")));
    QCOMPARE(WindowArchivePath(), address_);
    const std::string capture = WriteCapture(f.folder, QStringLiteral("pass.kss"), "2026-05-01 06:00");
    f.form->OpenFiles({capture}, [](const std::string&) { return CaptureKind::Kiss; });
    f.form->OnArchiveAddBatch();
    QCOMPARE(Text(f, "Text4"),
             QStringLiteral("Archive: added 3 frames (sensor 1, power 1, beacon 1), 0 already in the archive"));
    // With the same batch again, all three frames are already in the archive, and the server still
    // holds three, not six.
    f.form->OnArchiveAddBatch();
    QCOMPARE(Text(f, "Text4"),
             QStringLiteral("Archive: added 0 frames (sensor 0, power 0, beacon 0), 3 already in the archive"));
    QCOMPARE(FramesOnServer(address_), size_t{3});

    f.form->OnArchiveInfo();
    QVERIFY(f.messages.isEmpty());
    auto* info = f.form->findChild<kestavon::ArchiveInfoWindow*>(QStringLiteral("ArchiveInfo"));
    QVERIFY(info != nullptr);
    QHash<QString, QString> rows;
    for (int row = 0; row < info->Table()->rowCount(); ++row) {
      rows.insert(info->Table()->item(row, 0)->text(), info->Table()->item(row, 1)->text());
    }
    QCOMPARE(rows.value(QStringLiteral("Archive")), QString::fromStdString(shown_));
    QCOMPARE(rows.value(QStringLiteral("Sensor frames")), QStringLiteral("1"));
    QCOMPARE(rows.value(QStringLiteral("Beacon frames")), QStringLiteral("1"));

    f.Find<QAction>(QStringLiteral("MnuArchivePlots"))->trigger();
    plots_window::PlotsWindow* plots = f.form->Plots();
    QVERIFY(plots != nullptr && plots->isVisible());
    QCOMPARE(plots->Layout().source.kind, plot::SourceChoice::Kind::Archive);
    // QTRY_COMPARE processes events until one pass appears or its timeout ends, so loading may
    // finish after trigger returns.
    QTRY_COMPARE(plots->Passes().size(), size_t{1});

    // A layout file is kept and passed on: the address goes in without its
    // password, and opens again where the password comes the usual way.
    const QString layout = f.folder.filePath(QStringLiteral("plots.json"));
    QCOMPARE(plots->SaveLayout(layout), layout + QStringLiteral(" has been written"));
    QFile file(layout);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY2(!written.contains("s3cret"), written.constData());
    // The address counts as written whether it has plain slashes or, as JSON allows, each slash
    // escaped as \/.
    const QByteArray shownJson = QByteArray::fromStdString(shown_).replace("/", "\\/");
    QVERIFY2(written.contains(QByteArray::fromStdString(shown_)) || written.contains(shownJson), written.constData());
    plots_window::PlotsWindow again(f.form->State(), {});
    QCOMPARE(again.OpenLayout(layout), QString());
    QCOMPARE(again.Layout().source.archivePath, shown_);
    QTRY_COMPARE(again.Passes().size(), size_t{1});
  }

  void keepEveryBatchAddsToTheServerWhileReading() {
    // Set before the form is made. With it, opening a capture adds its frames with no
    // OnArchiveAddBatch call, as the status text after the first open shows.
    RememberKeepEveryBatchInArchive(true);
    FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")));
    f.form->OpenFiles({WriteCapture(f.folder, QStringLiteral("a.kss"), "2026-05-01 06:00")},
                      [](const std::string&) { return CaptureKind::Kiss; });
    QCOMPARE(Text(f, "Text4"),
             QStringLiteral("Archive: added 3 frames (sensor 1, power 1, beacon 1), 0 already in the archive"));
    f.form->OpenFiles({WriteCapture(f.folder, QStringLiteral("b.kss"), "2026-05-01 07:40")},
                      [](const std::string&) { return CaptureKind::Kiss; });
    QCOMPARE(FramesOnServer(address_), size_t{6});
  }

 private:
  std::unique_ptr<QTemporaryDir> home_;
  std::unique_ptr<archive_postgres::Connection> admin_;
  // address_ is the archive/path value with the password; shown_ is the same address without it,
  // and every displayed or saved form must equal shown_.
  std::string address_;
  std::string shown_;
};

}  // namespace kestavon::testing

QTEST_MAIN(kestavon::testing::SharedArchiveWindowTest)
#include "shared_archive_window_test.moc"
