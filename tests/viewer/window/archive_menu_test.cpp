// The Archive menu: a batch added when asked or as it is read, the choice
// kept in the user's settings, and the window's records left as they are.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <fstream>

#include <QProgressBar>
#include <QPushButton>
#include <map>

#include "archive_open/open_archive.h"
#include "form_fixture.h"
#include "viewer/window/archive_info_window.h"
#include "viewer/plots/plots_window.h"
#include "viewer/shared/user_settings.h"
#include "viewer/window/form1_archive.h"
#include "support/frames.h"

namespace kestavon::testing {
namespace {

using test::Concat;
using test::Kiss;

// A sensor, a power and a beacon frame received from `minute` on.
std::string WriteCapture(const QTemporaryDir& folder, const QString& name = QStringLiteral("pass.kss"),
                         const std::string& minute = "2026-05-01 06:00") {
  // The capture goes into the given temporary folder, and the returned byte path is what OpenFiles
  // takes.
  const std::string path = folder.filePath(name).toStdString();
  // Each data frame follows its own timestamp frame, one second apart. The sensor, power and
  // beacon frames therefore get receive times at seconds :00, :01 and :02 after minute, which
  // StoredFrames later reads back as rxTimes.
  const test::Bytes bytes = Concat({Kiss(test::TimestampFrame(minute + ":00")), Kiss(test::SensorFrame()),
                                    Kiss(test::TimestampFrame(minute + ":01")), Kiss(test::PowerFrame()),
                                    Kiss(test::TimestampFrame(minute + ":02")),
                                    Kiss(test::BeaconFrame("KSTV1 ARCHIVE"))});
  // The stream is a temporary, so the file is flushed and closed when this statement ends, before
  // the path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Looks up the line edit with that object name through the fixture and returns its text.
QString Text(const FormFixture& f, const char* name) {
  return f.Find<QLineEdit>(QString::fromLatin1(name))->text();
}

// The frames of the window's archive by station ("" for none), and their
// receive times.
struct Stored {
  // Count per station name, with frames that have no station counted under the empty string.
  std::map<std::string, int> byStation;
  // Receive texts, in the order Scan delivers the frames.
  std::vector<std::string> rxTimes;
};
// Opens the archive at WindowArchivePath for reading. If opening fails, the result has empty
// counts, which the control-character test reads as nothing having been added.
Stored StoredFrames() {
  std::unique_ptr<archive::ArchiveStore> store;
  const archive::Status opened = archive::OpenArchive(WindowArchivePath(), archive::OpenMode::Reading, store);
  Stored stored;
  if (!opened.ok()) return stored;
  // The callback returns true for every frame, so the scan never stops early.
  store->Scan({}, [&](const archive::StoredFrame& frame) {
    ++stored.byStation[frame.station ? std::string(*frame.station) : std::string()];
    stored.rxTimes.emplace_back(frame.rxText);
    return true;
  });
  return stored;
}

}  // namespace

class ArchiveMenuTest : public QObject {
  Q_OBJECT

 private slots:
  // init runs before every test slot. Each test therefore gets a fresh temporary home, and
  // settings or an archive left by one test never reach the next.
  void init() {
    // Settings and archive in folders of the test's own.
    home_ = std::make_unique<QTemporaryDir>();
    // The XDG variables move the config and data locations under the temporary folder, which is
    // why the archive is expected at data/kestavon/archive.sqlite inside it.
    qputenv("XDG_CONFIG_HOME", home_->filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home_->filePath(QStringLiteral("data")).toUtf8());
    // User-scope INI settings are pointed at the same config folder, so the file written there is
    // found at config/kestavon/kestavon.ini.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home_->filePath(QStringLiteral("config")));
  }

  // Adds the same batch twice. The second add finds all three frames already stored and adds none,
  // and the window still holds one sensor record, because the add reads the files apart from the
  // window's records.
  void addThisBatchAddsItOnceAndLeavesTheRecords() {
    FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")));
    const std::string capture = WriteCapture(f.folder);
    f.form->OpenFiles({capture}, [](const std::string&) { return CaptureKind::Kiss; });
    f.form->OnArchiveAddBatch();
    QCOMPARE(Text(f, "Text4"),
             QStringLiteral("Archive: added 3 frames (sensor 1, power 1, beacon 1), 0 already in the archive"));
    QVERIFY(QFile::exists(home_->filePath(QStringLiteral("data/kestavon/archive.sqlite"))));
    f.form->OnArchiveAddBatch();
    QCOMPARE(Text(f, "Text4"),
             QStringLiteral("Archive: added 0 frames (sensor 0, power 0, beacon 0), 3 already in the archive"));
    QCOMPARE(f.form->State().SensorCount, 1);  // read again on its own, not into the window

    // What the archive holds, as a table: counts, and the size in MB.
    f.form->OnArchiveInfo();
    // No message box came up while the information window was built.
    QVERIFY(f.messages.isEmpty());
    auto* info = f.form->findChild<kestavon::ArchiveInfoWindow*>(QStringLiteral("ArchiveInfo"));
    QVERIFY(info != nullptr);
    QVERIFY(info->isVisible());
    QCOMPARE(info->windowTitle(), QStringLiteral("Archive information"));
    // Rows are keyed by their first column, so the checks below do not depend on row order.
    QHash<QString, QString> rows;
    for (int row = 0; row < info->Table()->rowCount(); ++row) {
      rows.insert(info->Table()->item(row, 0)->text(), info->Table()->item(row, 1)->text());
    }
    QCOMPARE(rows.value(QStringLiteral("Sensor frames")), QStringLiteral("1"));
    QCOMPARE(rows.value(QStringLiteral("Power frames")), QStringLiteral("1"));
    QCOMPARE(rows.value(QStringLiteral("Beacon frames")), QStringLiteral("1"));
    QCOMPARE(rows.value(QStringLiteral("Archive")), home_->filePath(QStringLiteral("data/kestavon/archive.sqlite")));
    const QString size = rows.value(QStringLiteral("Size"));
    // Only the form is checked here, digits with one decimal followed by MB, because the exact
    // figure depends on the store's files on disk.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d MB$")).match(size).hasMatch(), qPrintable(size));
    // Asked again: one window, not two.
    f.form->OnArchiveInfo();
    // Deletes objects waiting on deleteLater, so a window replaced by the second request would
    // already be gone. One remaining child shows that the request reused the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(f.form->findChildren<kestavon::ArchiveInfoWindow*>().size(), 1);
  }

  // The size shown is the store's, as `kestavon archive info` reports it:
  // the file with its -wal, where a writer's commits wait for a checkpoint.
  void theArchiveInformationShowsTheSizeWithTheWal() {
    FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")));
    const std::string path = WindowArchivePath();
    QVERIFY(QDir().mkpath(QFileInfo(QString::fromStdString(path)).path()));
    // The writer stays open until the end of the test, so its -wal file is still on disk when the
    // sizes are read.
    std::unique_ptr<archive::ArchiveStore> writer;
    QVERIFY(archive::OpenArchive(path, archive::OpenMode::Adding, writer).ok());
    QVERIFY(writer->BeginBatch("", 1777615200).ok());
    QVERIFY(writer->BeginSource("/pass.kss").ok());
    const test::Bytes bytes = test::SensorFrame();
    const std::array<double, 11> values{};
    // Forty frames, each committed on its own. The -wal must then exceed 200,000 bytes, so leaving
    // it out would give a visibly different size.
    for (int second = 0; second < 40; ++second) {
      // Pads the second to two digits, so second 7 gives :07.
      const std::string rx = "2026-05-01 06:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second);
      archive::ArchivedFrame frame;
      frame.rxText = rx;
      frame.rxUtc = 1777615200 + second;
      frame.rxInStationForm = true;
      frame.bytes = bytes;
      // rxText, rxUtc and place all change with second, so each of the forty frames differs from
      // the others.
      frame.place = second;
      frame.values = values;
      bool added = false;
      QVERIFY(writer->Add(frame, added).ok());
      QVERIFY(writer->Commit().ok());
    }
    const auto sizeOf = [](const std::string& file) { return QFileInfo(QString::fromStdString(file)).size(); };
    // The expected size is the main file plus the -wal, and Size must report exactly this sum.
    const long long withWal = sizeOf(path) + sizeOf(path + "-wal");
    QVERIFY2(sizeOf(path + "-wal") > 200'000, "the writer's commits are not in the -wal");
    long long stored = 0;
    QVERIFY(writer->Size(stored).ok());
    QCOMPARE(stored, withWal);

    f.form->OnArchiveInfo();
    QVERIFY(f.messages.isEmpty());
    auto* info = f.form->findChild<kestavon::ArchiveInfoWindow*>(QStringLiteral("ArchiveInfo"));
    QVERIFY(info != nullptr);
    QString shown;
    for (int row = 0; row < info->Table()->rowCount(); ++row) {
      if (info->Table()->item(row, 0)->text() == QStringLiteral("Size")) shown = info->Table()->item(row, 1)->text();
    }
    // Compared with the text ArchiveInfoRows gives for that sum, whose last row is the size,
    // rather than with a spelled-out MB figure.
    QCOMPARE(shown, kestavon::ArchiveInfoRows(path, {}, withWal).back().second);
  }

  // 12,345,678 bytes must read 12.3 MB. A megabyte is therefore 1,000,000 bytes here, because
  // 1,048,576 would give 11.8.
  void archiveSizesReadInMegabytes() {
    kestavon::archive::ArchiveSummary summary;
    summary.frames.sensor = 1200;
    const auto rows = kestavon::ArchiveInfoRows("/a.sqlite", summary, 12'345'678);
    QCOMPARE(rows.back().first, QStringLiteral("Size"));
    QCOMPARE(rows.back().second, QStringLiteral("12.3 MB"));
    // Row 1 holds the sensor frame count.
    QCOMPARE(rows[1].second, QStringLiteral("1200"));
  }

  void theStationNameIsAskedForKeptAndCarriedByTheAddedFrames() {
    FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")));
    QAction* station = f.Find<QAction>(QStringLiteral("MnuArchiveStation"));
    QVERIFY(station != nullptr);
    // The leading and trailing blanks and the tab are trimmed away, while the inner spaces and the
    // umlaut stay.
    f.textAnswers.push_back(QStringLiteral("  GS Süd 1 \t"));
    station->trigger();
    // textAsked records the text each prompt started with, which is empty the first time.
    QCOMPARE(f.textAsked, QStringList{QString()});  // none at first
    QCOMPARE(Text(f, "Text4"), QStringLiteral("Archive: station name GS Süd 1"));
    // Control characters are refused and the name stays; Cancel changes nothing.
    f.textAnswers.push_back(QStringLiteral("GS\n2"));
    station->trigger();
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages[0], QStringLiteral("The station name holds control characters; it was not changed."));
    // With no answer left in the queue, the prompt counts as cancelled.
    station->trigger();  // no answer: cancelled
    // Each later prompt starts with the stored name.
    QCOMPARE(f.textAsked, (QStringList{QString(), QStringLiteral("GS Süd 1"), QStringLiteral("GS Süd 1")}));
    QCOMPARE(WindowStationName(), QStringLiteral("GS Süd 1"));

    const std::string capture = WriteCapture(f.folder);
    f.form->OpenFiles({capture}, [](const std::string&) { return CaptureKind::Kiss; });
    f.form->OnArchiveAddBatch();
    // All three frames of the batch carry the name.
    QCOMPARE(StoredFrames().byStation, (std::map<std::string, int>{{"GS Süd 1", 3}}));

    // Emptied: the next frames carry none.
    f.textAnswers.push_back(QStringLiteral("   "));
    station->trigger();
    QCOMPARE(Text(f, "Text4"), QStringLiteral("Archive: no station name"));
    QVERIFY(!UserSettings().contains(QStringLiteral("archive/station")));
    // A second capture at a later minute argument, so its frames are new to the archive and get
    // added without a station.
    const std::string later = WriteCapture(f.folder, QStringLiteral("later.kss"), "2026-05-02 06:00");
    f.form->OpenFiles({later}, [](const std::string&) { return CaptureKind::Kiss; });
    f.form->OnArchiveAddBatch();
    // The earlier frames keep the name they were added with.
    QCOMPARE(StoredFrames().byStation, (std::map<std::string, int>{{"GS Süd 1", 3}, {"", 3}}));
  }

  void aStationNameEditedIntoTheSettingsWithControlCharactersAddsNothing() {
    // Written straight into the settings before the form exists, so the menu's check never sees
    // this name, which holds an escape character. The add itself must still refuse it and store
    // nothing.
    UserSettings().setValue(QStringLiteral("archive/station"), QStringLiteral("GS\x1b[31m"));
    FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")));
    const std::string capture = WriteCapture(f.folder);
    f.form->OpenFiles({capture}, [](const std::string&) { return CaptureKind::Kiss; });
    f.form->OnArchiveAddBatch();
    QCOMPARE(Text(f, "Text4"),
             QStringLiteral("Archive: the station name holds control characters; nothing was added"));
    QVERIFY(StoredFrames().rxTimes.empty());
  }

  void addThisBatchShowsItsProgressAndCanBeCancelledKeepingWhatWasAdded() {
    // The progress bar at once, so that Cancel is there to press.
    FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")), 0);
    f.form->show();
    const std::string first = WriteCapture(f.folder, QStringLiteral("a.kss"), "2026-05-01 06:00");
    const std::string second = WriteCapture(f.folder, QStringLiteral("b.kss"), "2026-05-01 07:00");
    f.form->OpenFiles({first, second}, [](const std::string&) { return CaptureKind::Kiss; });
    // Both files are in the window, giving two sensor records.
    QCOMPARE(f.form->State().SensorCount, 2);
    // Kept so it can be checked later that the archive add left the window's position alone.
    const QString position = Text(f, "Text2");

    // Cancel is pressed from the event loop, which runs while the add reads:
    // as the second file is announced.
    QLineEdit* status = f.Find<QLineEdit>(QStringLiteral("Text4"));
    QPushButton* cancel = f.Find<QPushButton>(QStringLiteral("LoadCancel"));
    QProgressBar* bar = f.Find<QProgressBar>(QStringLiteral("LoadProgress"));
    QString barText;
    bool refusedMeanwhile = false;
    // Waits until the status names the second file. A zero timer then defers the action, so it
    // runs from the event loop the add keeps spinning rather than inside the textChanged signal.
    const QMetaObject::Connection pressing = connect(status, &QLineEdit::textChanged, [&](const QString& text) {
      if (text != QString::fromStdString(second)) return;
      QTimer::singleShot(0, [&] {
        // Acts only while Cancel is shown, that is, while the add is running.
        if (!cancel->isVisible()) return;
        barText = bar->text();
        // A nested add started while one runs must only set the busy text.
        f.form->OnArchiveAddBatch();  // a second add meanwhile is refused
        refusedMeanwhile = status->text() == kBusyReadingText;
        QTest::mouseClick(cancel, Qt::LeftButton);
      });
    });
    f.form->OnArchiveAddBatch();
    // Disconnected so that later status changes in this test do not press Cancel again.
    disconnect(pressing);
    // Read as the second of two files starts, before any of it is read.
    QCOMPARE(barText, QStringLiteral("file 2 of 2: 0%"));
    QVERIFY(refusedMeanwhile);
    QVERIFY(!f.form->Loading());
    QVERIFY(!bar->isVisible() && !cancel->isVisible());
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(Text(f, "Text4"),
             QStringLiteral("Archive: cancelled; added 3 frames (sensor 1, power 1, beacon 1), 0 already in the archive"));
    // Only the first file's three frames, at seconds :00 to :02, reached the archive.
    QCOMPARE(StoredFrames().rxTimes, (std::vector<std::string>{"2026-05-01 06:00:00", "2026-05-01 06:00:01",
                                                               "2026-05-01 06:00:02"}));
    QCOMPARE(Text(f, "Text2"), position);  // the window's records as they were
    QCOMPARE(f.form->State().SensorCount, 2);

    // Not cancelled, the add completes what the cancelled one left.
    f.form->OnArchiveAddBatch();
    // The repeated add skips the first file's three frames and adds the second file's three, six
    // in all.
    QCOMPARE(Text(f, "Text4"),
             QStringLiteral("Archive: added 3 frames (sensor 1, power 1, beacon 1), 3 already in the archive"));
    QCOMPARE(StoredFrames().rxTimes.size(), size_t{6});
  }

  void plotsOfTheArchiveShowTheArchive() {
    FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")));
    const std::string capture = WriteCapture(f.folder);
    f.form->OpenFiles({capture}, [](const std::string&) { return CaptureKind::Kiss; });
    f.form->OnArchiveAddBatch();
    // Opens the plots window on the archive instead of on the window's records.
    f.Find<QAction>(QStringLiteral("MnuArchivePlots"))->trigger();
    plots_window::PlotsWindow* plots = f.form->Plots();
    QVERIFY(plots != nullptr && plots->isVisible());
    const plot::SourceChoice source = plots->Layout().source;
    QCOMPARE(source.kind, plot::SourceChoice::Kind::Archive);
    QCOMPARE(QString::fromStdString(source.archivePath), home_->filePath(QStringLiteral("data/kestavon/archive.sqlite")));
    // Polled with QTRY because the passes may arrive after the trigger returns. The one added
    // batch gives one pass.
    QTRY_COMPARE(plots->Passes().size(), size_t{1});
  }

  void keepEveryBatchIsRememberedAndAddsWhileReading() {
    {
      FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")));
      QAction* keep = f.Find<QAction>(QStringLiteral("MnuArchiveKeep"));
      QVERIFY(keep != nullptr);
      QVERIFY(!keep->isChecked());  // off at first
      keep->setChecked(true);
    }
    FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")));
    QVERIFY(f.Find<QAction>(QStringLiteral("MnuArchiveKeep"))->isChecked());
    // The choice was written to the INI file under the temporary config folder.
    QVERIFY(QFile::exists(home_->filePath(QStringLiteral("config/kestavon/kestavon.ini"))));
    const std::string capture = WriteCapture(f.folder);
    // With Keep checked, opening the file also adds it to the archive, with no separate add
    // command.
    f.form->OpenFiles({capture}, [](const std::string&) { return CaptureKind::Kiss; });
    QCOMPARE(Text(f, "Text4"),
             QStringLiteral("Archive: added 3 frames (sensor 1, power 1, beacon 1), 0 already in the archive"));
    QCOMPARE(f.form->State().SensorCount, 1);
  }

  void keepEveryBatchAddsALiveSessionToo() {
    // A local server on a port the system picks plays the part of the TNC the window connects to.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // Keep and the station name are stored before the fixture is built, so the form starts with
    // both.
    RememberKeepEveryBatchInArchive(true);
    // An empty return means the name was accepted.
    QVERIFY(RememberWindowStationName(QStringLiteral("GS Live")).isEmpty());
    FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")));
    // Queued answer for the connect dialog: the host, the server's port and an empty third field.
    f.connectAnswers.push_back(ConnectChoice{QStringLiteral("127.0.0.1"), server.serverPort(), QString()});
    f.form->OnConnectTnc();
    // QTRY runs the event loop until the window's connection arrives.
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket* peer = server.nextPendingConnection();
    const test::Bytes bytes =
        Concat({Kiss(test::SensorFrame()), Kiss(test::PowerFrame()), Kiss(test::BeaconFrame("KSTV1 LIVE"))});
    peer->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    peer->flush();
    QTRY_COMPARE(f.form->State().SensorCount, 1);
    QTRY_COMPARE(f.form->State().PowerCountValue(), 1);
    // On disconnect the session's frames are added, and the archive result is appended to the
    // status after a dash.
    f.form->OnDisconnect();
    QVERIFY2(Text(f, "Text4").endsWith(QStringLiteral(
                 " — Archive: added 3 frames (sensor 1, power 1, beacon 1), 0 already in the archive")),
             qPrintable(Text(f, "Text4")));
    // All three live frames carry the station name set before connecting.
    QCOMPARE(StoredFrames().byStation, (std::map<std::string, int>{{"GS Live", 3}}));
  }

 private:
  // Recreated by init for each test, and it holds the settings and archive folders.
  std::unique_ptr<QTemporaryDir> home_;
};

}  // namespace kestavon::testing

// QTEST_MAIN creates the application object the widgets need and runs every private slot in turn.
QTEST_MAIN(kestavon::testing::ArchiveMenuTest)
#include "archive_menu_test.moc"
