// What the window remembers of the files it opened: the folder the open
// dialogs start in and File → Recent batches, both in the user's
// kestavon.ini, never in conf.ini.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "form_fixture.h"
#include "support/frames.h"
#include "viewer/window/recent_batches.h"

using kestavon::OpenDialogOutcome;
using kestavon::testing::FormFixture;
namespace test = kestavon::test;

namespace {

std::string SensorCapture(const QString& path) {
  const test::Bytes bytes = test::Kiss(test::SensorFrame());
  std::ofstream(path.toStdString(), std::ios::binary) << std::string(bytes.begin(), bytes.end());
  return path.toStdString();
}

void Open(FormFixture& f, const char* command, std::vector<std::string> paths) {
  f.dialogAnswers.push_back({OpenDialogOutcome::Kind::Selected, std::move(paths)});
  f.Find<QAction>(command)->trigger();
}

// The recent entries as the menu shows them when it opens.
QStringList RecentEntries(const FormFixture& f) {
  auto* menu = f.Find<QMenu>("MnuRecent");
  emit menu->aboutToShow();
  QStringList entries;
  for (const QAction* action : menu->actions()) entries << action->text();
  return entries;
}

}  // namespace

class RecentBatchesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }
  void openDialogsStartInTheFolderLastUsed();
  void recentBatchesKeepTheLastEightNewestFirst();
  void recentEntryReadsItsBatchAgainWithItsReaders();
  void batchWithAFileGoneIsDropped();

 private:
  QString Path(const QString& name) const { return dir_->filePath(name); }
  std::unique_ptr<QTemporaryDir> dir_;
};

void RecentBatchesTest::openDialogsStartInTheFolderLastUsed() {
  FormFixture f;
  QCOMPARE(kestavon::LastOpenFolder(), QString());
  QDir(dir_->path()).mkpath("passes");
  Open(f, "MenuFileOpen", {SensorCapture(Path("passes/a.kss"))});
  QCOMPARE(kestavon::LastOpenFolder(), Path("passes"));
  // In the user's kestavon.ini; no conf.ini is written anywhere.
  QVERIFY(QFile::exists(f.folder.filePath("kestavon/kestavon.ini")));
  QVERIFY(!QFile::exists(f.folder.filePath("conf.ini")));
  QVERIFY(!QFile::exists(f.folder.filePath("kestavon/conf.ini")));
  // A cancelled dialog changes nothing; a folder that is gone is not offered.
  f.Find<QAction>("MnuOpenServerlog")->trigger();
  QCOMPARE(kestavon::LastOpenFolder(), Path("passes"));
  QVERIFY(QDir(Path("passes")).removeRecursively());
  QCOMPARE(kestavon::LastOpenFolder(), QString());
}

void RecentBatchesTest::recentBatchesKeepTheLastEightNewestFirst() {
  FormFixture f;
  QVERIFY(!f.Find<QMenu>("MnuRecent")->menuAction()->isEnabled());
  for (int n = 1; n <= 9; ++n) Open(f, "MenuFileOpen", {SensorCapture(Path(QStringLiteral("f%1.kss").arg(n)))});
  QCOMPARE(RecentEntries(f), QStringList({"&1 f9.kss", "&2 f8.kss", "&3 f7.kss", "&4 f6.kss", "&5 f5.kss",
                                          "&6 f4.kss", "&7 f3.kss", "&8 f2.kss"}));
  // Read again, a batch moves up instead of appearing twice.
  Open(f, "MenuFileOpen", {Path("f5.kss").toStdString()});
  const std::string both[] = {SensorCapture(Path("b.kss")), SensorCapture(Path("a.kss"))};
  Open(f, "MenuFileOpen", {both[0], both[1]});
  QCOMPARE(RecentEntries(f), QStringList({"&1 a.kss and 1 more", "&2 f5.kss", "&3 f9.kss", "&4 f8.kss",
                                          "&5 f7.kss", "&6 f6.kss", "&7 f4.kss", "&8 f3.kss"}));
  // The list outlives the window: the next one starts with it.
  kestavon::Form1::Options options;
  options.programFolder = f.folder.path();
  kestavon::Form1 next(std::move(options));
  auto* menu = next.findChild<QMenu*>("MnuRecent");
  QVERIFY(menu->menuAction()->isEnabled());
  QCOMPARE(menu->actions().size(), 8);
  QCOMPARE(menu->actions().front()->text(), QStringLiteral("&1 a.kss and 1 more"));
}

void RecentBatchesTest::recentEntryReadsItsBatchAgainWithItsReaders() {
  FormFixture f;
  // A server log without the .log ending: only the command said how to read it.
  const std::string log = Path("day1.txt").toStdString();
  std::ofstream(log, std::ios::binary) << test::LogLine("2016-04-03 14:05:10", test::SensorFrame()) << "\n";
  Open(f, "MnuOpenServerlog", {log});
  QCOMPARE(f.form->State().SensorCount, 1);
  QCOMPARE(RecentEntries(f), QStringList({"&1 day1.txt"}));
  f.Find<QAction>("MnuRecent1")->trigger();
  QTRY_COMPARE(f.form->State().SensorCount, 2);
  QCOMPARE(f.form->CurrentFile(), log);
  QCOMPARE(f.form->State().SensorRecs.at(2).RxTime, std::string("2016-04-03 14:05:10"));
}

void RecentBatchesTest::batchWithAFileGoneIsDropped() {
  FormFixture f;
  const std::string a = SensorCapture(Path("a.kss"));
  const std::string b = SensorCapture(Path("b.kss"));
  Open(f, "MenuFileOpen", {a, b});
  Open(f, "MenuFileOpen", {b});
  QVERIFY(QFile::remove(Path("a.kss")));
  QCOMPARE(RecentEntries(f), QStringList({"&1 b.kss"}));
  // Gone for good, even if the file comes back.
  SensorCapture(Path("a.kss"));
  QCOMPARE(RecentEntries(f), QStringList({"&1 b.kss"}));
  QVERIFY(QFile::remove(Path("b.kss")));
  QCOMPARE(RecentEntries(f), QStringList());
  QVERIFY(!f.Find<QMenu>("MnuRecent")->menuAction()->isEnabled());
}

QTEST_MAIN(RecentBatchesTest)
#include "recent_batches_test.moc"
