// The report, CSV, snapshot and about commands as the window's menus and
// button run them, after a real load.
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <fstream>

#include "form_fixture.h"
#include "support/frames.h"
#include "viewer/window/info_window.h"

using kestavon::OpenDialogOutcome;
using kestavon::testing::FormFixture;
namespace test = kestavon::test;

class ReportMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }
  void reportAndCsvAreWrittenNextToTheCaptureFromWhatIsShown();
  void snapshotLeavesATransparentPngInTheImageFolder();
  void infoShowsOneAboutWindow();
  void outputsNeverReplaceAFileOfTheBatch();

 private:
  // Loads a capture named `name` through "Open Kissfile": three sensor and
  // three power frames, the sensor clocks a second apart and the charted
  // channel (Magn Z) rising.
  std::string Load(FormFixture& f, const QString& name) {
    test::Bytes bytes = test::Kiss(test::TimestampFrame("2016-04-03 01:00:00"));
    for (uint8_t second = 0; second < 3; ++second) {
      test::Bytes sensor = test::SensorFrame({16, 4, 3, 14, 0, second});
      test::PutLE(sensor, 34, static_cast<int16_t>(400 * (second + 1)));
      bytes = test::Concat({bytes, test::Kiss(sensor), test::Kiss(test::PowerFrame())});
    }
    const std::string path = dir_->filePath(name).toStdString();
    std::ofstream(path, std::ios::binary) << std::string(bytes.begin(), bytes.end());
    f.dialogAnswers.push_back({OpenDialogOutcome::Kind::Selected, {path}});
    f.Find<QAction>("MenuFileOpen")->trigger();
    return path;
  }
  static QString Status(const FormFixture& f) { return f.Find<QLineEdit>("Text4")->text(); }

  std::unique_ptr<QTemporaryDir> dir_;
};

void ReportMenuTest::reportAndCsvAreWrittenNextToTheCaptureFromWhatIsShown() {
  FormFixture f;
  Load(f, "pass.1.kss");
  f.Find<QAction>("WriteTLMFile")->trigger();
  const QString tlm = dir_->filePath("pass.1.tlm");
  QCOMPARE(Status(f), tlm + " has been written");
  QFile report(tlm);
  QVERIFY(report.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = report.readAll().split('\n');
  QCOMPARE(lines.size(), 16);  // 15 lines, each ended by CR LF
  // The cells as the window shows them: record 1's values.
  const QString gyroX = f.Find<QLineEdit>("Text1(0)")->text();
  QVERIFY(!gyroX.isEmpty());
  QVERIFY2(lines[3].startsWith(("Gyro X                          " + gyroX.leftJustified(10) + "d/s").toLatin1()),
           lines[3].constData());
  const QString magnZ = f.Find<QLineEdit>("Text1(5)")->text();
  QVERIFY2(lines[5].contains(("Magn Z                          " + magnZ.leftJustified(10) + "mG").toLatin1()),
           lines[5].constData());

  // After an open command that was cancelled the value fields are empty,
  // and so is the report's value column.
  f.Find<QAction>("MenuFileOpen")->trigger();
  QCOMPARE(f.Find<QLineEdit>("Text1(0)")->text(), QString());
  f.Find<QAction>("WriteTLMFile")->trigger();
  QFile again(tlm);  // a new file took the old one's name
  QVERIFY(again.open(QIODevice::ReadOnly));
  const QList<QByteArray> cleared = again.readAll().split('\n');
  QVERIFY2(cleared[3].startsWith("Gyro X                                    d/s"), cleared[3].constData());

  f.Find<QAction>("WriteCSVFile")->trigger();
  const QString csv = dir_->filePath("pass.1.csv");
  QCOMPARE(Status(f), csv + " has been written");
  QFile table(csv);
  QVERIFY(table.open(QIODevice::ReadOnly));
  QCOMPARE(table.readAll().count("\r\n"), 4);  // header and three rows
}

void ReportMenuTest::snapshotLeavesATransparentPngInTheImageFolder() {
  FormFixture f;  // no conf.ini: images go to the program's folder
  f.form->show();
  Load(f, "kestavon_pass1.kss");
  f.Find<QPushButton>("Command1")->click();
  const QString png = f.folder.filePath("kestavon_pass1.png");
  QCOMPARE(Status(f), png + " converted and saved");
  QImage image(png);
  QCOMPARE(image.size(), QSize(712, 599));
  QVERIFY(image.colorCount() > 0 && image.colorCount() <= 256);
  QVERIFY(!QFile::exists(f.folder.filePath("kestavon_pass1.bmp")));
  QVERIFY(f.Find<QPushButton>("Command1")->isVisible());
  QCOMPARE(f.form->CurrentFile(), dir_->filePath("kestavon_pass1.kss").toStdString());
}

void ReportMenuTest::infoShowsOneAboutWindow() {
  FormFixture f;
  f.Find<QAction>("MnuInfo")->trigger();
  f.Find<QAction>("MnuInfo")->trigger();
  int visible = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (dynamic_cast<kestavon::InfoWindow*>(w) && w->isVisible()) ++visible;
  }
  QCOMPARE(visible, 1);
  QVERIFY(f.Find<QAction>("MenuFileOpen")->isEnabled());
}

void ReportMenuTest::outputsNeverReplaceAFileOfTheBatch() {
  // x.kss is read last and names the outputs; the two files before it are
  // captures too, under the names the report and the CSV file would take.
  FormFixture f;
  const QByteArray capture = "\xC0\x01\x02\xC0";
  std::vector<std::string> paths;
  for (const char* name : {"x.csv", "x.tlm", "x.kss"}) {
    QFile file(dir_->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(capture);
    paths.push_back(file.fileName().toStdString());
  }
  f.dialogAnswers.push_back({OpenDialogOutcome::Kind::Selected, paths});
  f.Find<QAction>("MenuFileOpen")->trigger();

  f.Find<QAction>("WriteCSVFile")->trigger();
  QCOMPARE(Status(f), dir_->filePath("x.csv") + " is the input file and was not overwritten");
  f.Find<QAction>("WriteTLMFile")->trigger();
  QCOMPARE(Status(f), dir_->filePath("x.tlm") + " is the input file and was not overwritten");
  for (const char* name : {"x.csv", "x.tlm", "x.kss"}) {
    QFile file(dir_->filePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), capture);
  }
}

QTEST_MAIN(ReportMenuTest)
#include "report_menu_test.moc"
