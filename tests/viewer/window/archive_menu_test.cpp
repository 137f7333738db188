// The Archive menu: a batch added when asked or as it is read, the choice
// kept in the user's settings, and the window's records left as they are.
#include <QAction>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "form_fixture.h"
#include "viewer/plots/plots_window.h"
#include "viewer/window/form1_archive.h"
#include "support/frames.h"

namespace kestavon::testing {
namespace {

using test::Concat;
using test::Kiss;

std::string WriteCapture(const QTemporaryDir& folder) {
  const std::string path = folder.filePath(QStringLiteral("pass.kss")).toStdString();
  const test::Bytes bytes = Concat({Kiss(test::TimestampFrame("2026-05-01 06:00:00")), Kiss(test::SensorFrame()),
                                    Kiss(test::TimestampFrame("2026-05-01 06:00:01")), Kiss(test::PowerFrame()),
                                    Kiss(test::TimestampFrame("2026-05-01 06:00:02")),
                                    Kiss(test::BeaconFrame("KSTV1 ARCHIVE"))});
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

QString Text(const FormFixture& f, const char* name) {
  return f.Find<QLineEdit>(QString::fromLatin1(name))->text();
}

}  // namespace

class ArchiveMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Settings and archive in folders of the test's own.
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", home_->filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home_->filePath(QStringLiteral("data")).toUtf8());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home_->filePath(QStringLiteral("config")));
  }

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

    f.form->OnArchiveInfo();
    QCOMPARE(f.messages.size(), 1);
    QVERIFY2(f.messages[0].contains(QStringLiteral("frames: sensor 1, power 1, beacon 1")), qPrintable(f.messages[0]));
  }

  void plotsOfTheArchiveShowTheArchive() {
    FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")));
    const std::string capture = WriteCapture(f.folder);
    f.form->OpenFiles({capture}, [](const std::string&) { return CaptureKind::Kiss; });
    f.form->OnArchiveAddBatch();
    f.Find<QAction>(QStringLiteral("MnuArchivePlots"))->trigger();
    plots::PlotsWindow* plots = f.form->Plots();
    QVERIFY(plots != nullptr && plots->isVisible());
    const plot::SourceChoice source = plots->Layout().source;
    QCOMPARE(source.kind, plot::SourceChoice::Kind::Archive);
    QCOMPARE(QString::fromStdString(source.archivePath), home_->filePath(QStringLiteral("data/kestavon/archive.sqlite")));
    QCOMPARE(plots->Passes().size(), size_t{1});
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
    QVERIFY(QFile::exists(home_->filePath(QStringLiteral("config/kestavon/kestavon.ini"))));
    const std::string capture = WriteCapture(f.folder);
    f.form->OpenFiles({capture}, [](const std::string&) { return CaptureKind::Kiss; });
    QCOMPARE(Text(f, "Text4"),
             QStringLiteral("Archive: added 3 frames (sensor 1, power 1, beacon 1), 0 already in the archive"));
    QCOMPARE(f.form->State().SensorCount, 1);
  }

  void keepEveryBatchAddsALiveSessionToo() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    RememberKeepEveryBatchInArchive(true);
    FormFixture f(RegionalForms(), home_->filePath(QStringLiteral("config")));
    f.connectAnswers.push_back(ConnectChoice{QStringLiteral("127.0.0.1"), server.serverPort(), QString()});
    f.form->OnConnectTnc();
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket* peer = server.nextPendingConnection();
    const test::Bytes bytes =
        Concat({Kiss(test::SensorFrame()), Kiss(test::PowerFrame()), Kiss(test::BeaconFrame("KSTV1 LIVE"))});
    peer->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    peer->flush();
    QTRY_COMPARE(f.form->State().SensorCount, 1);
    QTRY_COMPARE(f.form->State().PowerCountValue(), 1);
    f.form->OnDisconnect();
    QVERIFY2(Text(f, "Text4").endsWith(QStringLiteral(
                 " — Archive: added 3 frames (sensor 1, power 1, beacon 1), 0 already in the archive")),
             qPrintable(Text(f, "Text4")));
  }

 private:
  std::unique_ptr<QTemporaryDir> home_;
};

}  // namespace kestavon::testing

QTEST_MAIN(kestavon::testing::ArchiveMenuTest)
#include "archive_menu_test.moc"
