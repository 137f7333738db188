// The two open commands and the batch they read: order, refresh after each
// file, cancel, an overlong selection, a KISS file that cannot be opened, and
// what the user can do while a batch is being read.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QProgressBar>
#include <QPushButton>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <fstream>
#include <functional>

#include "form_fixture.h"
#include "viewer/window/load_summary.h"
#include "generator/pass_simulator.h"
#include "support/frames.h"

using kestavon::OpenDialogOutcome;
using kestavon::testing::FormFixture;
namespace test = kestavon::test;

namespace {

// The n-th sensor frame of a file: its on-board clock n seconds after
// 2016-04-03 14:00:00.
test::Bytes NthSensorFrame(int n) {
  // n becomes the last of the six clock bytes, so different n give the frames of a file different
  // on-board times. It is cast to uint8_t and wraps above 255.
  return test::SensorFrame({16, 4, 3, 14, 0, static_cast<uint8_t>(n)});
}

// Adds `frame` to a KISS capture.
void AppendKiss(test::Bytes& capture, const test::Bytes& frame) {
  // Each frame gets its own KISS framing before it is appended, so the frames stay separate within
  // the capture.
  const test::Bytes kiss = test::Kiss(frame);
  capture.insert(capture.end(), kiss.begin(), kiss.end());
}

std::string WriteFile(const QString& path, const test::Bytes& bytes) {
  // The stream is a temporary, so the file is written and closed when the statement ends. An empty
  // byte vector gives an empty file.
  std::ofstream(path.toStdString(), std::ios::binary) << std::string(bytes.begin(), bytes.end());
  return path.toStdString();
}

// A KISS capture with one sensor frame per receive time.
std::string KissFile(const QString& path, const std::vector<std::string>& times) {
  // Each receive time gets a timestamp frame followed by one sensor frame, numbered from 0 within
  // the file. A file with three times therefore holds three sensor records.
  test::Bytes bytes;
  int n = 0;
  for (const std::string& time : times) {
    AppendKiss(bytes, test::TimestampFrame(time));
    AppendKiss(bytes, NthSensorFrame(n++));
  }
  return WriteFile(path, bytes);
}

std::string LogFile(const QString& path, const std::vector<std::string>& times) {
  std::string text;
  int n = 0;
  // One line per time, each ended by a newline. A line without a newline is left unread as
  // unended, as the last test shows.
  for (const std::string& time : times) text += test::LogLine(time, NthSensorFrame(n++)) + '\n';
  std::ofstream(path.toStdString(), std::ios::binary) << text;
  return path.toStdString();
}

// A dialog answer with the paths in the given order, before the window sorts them.
OpenDialogOutcome Selected(std::vector<std::string> paths) {
  return {OpenDialogOutcome::Kind::Selected, std::move(paths)};
}

// Reads List3 item by item, from top to bottom.
QStringList ListEntries(const FormFixture& f) {
  QStringList entries;
  auto* list = f.Find<QListWidget>("List3");
  for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
  return entries;
}

// Runs `step` at every event pass the window makes while it reads.
class EventPassWatcher {
 public:
  // The timer lives in the watcher, so destroying the watcher at the end of a test stops step.
  explicit EventPassWatcher(std::function<void()> step) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, std::move(step));
    timer_.start();
  }

 private:
  QTimer timer_;
};

QString Text(const FormFixture& f, const char* name) { return f.Find<QLineEdit>(name)->text(); }

// Triggers the action with that object name, as a menu click would.
void Trigger(const FormFixture& f, const char* action) { f.Find<QAction>(action)->trigger(); }

}  // namespace

class BatchTest : public QObject {
  Q_OBJECT

 private slots:
  // A fresh temporary folder for each test slot, removed with its files when the next init
  // replaces it.
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }
  void kissBatchReadsInSortedOrderWithRefreshAfterEach();
  void singleFileIsTheOnlyEntry();
  void cancelReadsNothing_data();
  void cancelReadsNothing();
  void dialogRefusalsReadNothing_data();
  void dialogRefusalsReadNothing();
  void overlongSelectionMessageHasOnlyOkAndProgramTitle();
  void dialogFiltersKeepTheirOrderAndMatchEveryName();
  void kissBatchStopsAtFileThatCannotBeOpened();
  void serverLogBatchGoesOnPastMissingFile();
  void sameFileInTwoCommandsIsDecodedTwice();
  void secondOpenDuringBatchDoesNothing();
  void exitDuringLoadEndsWithoutFinishingTheLoad_data();
  void exitDuringLoadEndsWithoutFinishingTheLoad();
  void exitWhenIdleEndsAtOnce();
  void cancelKeepsWhatWasReadAndTheProgramGoesOn();
  void positionFieldCountsLogLinesDuringLoad();
  void channelButtonsAndScrollBarWorkAndShowDuringLoad();
  void beaconFieldShowsLatestBeacon();
  void filesGivenDirectlyGetReaderByName();
  void droppedFilesAreReadAsOneBatch();
  void reportCsvAndSnapshotAreRefusedDuringLoad();
  void statusLineAndListShowPathsAsTheFileSystemNamesThem();
  void choiceFromTwoFoldersReadsEachFileFromItsOwnFolder();
  void loadSummaryOnTheStatusLineAndOneNoticePerBatch();
  void noticeNamesFramesAFullListCouldNotTake();
  void noticeNamesFilesWithoutTelemetryAndUnendedLastLines();

 private:
  QString Path(const char* name) const { return dir_->filePath(QString::fromLatin1(name)); }
  std::unique_ptr<QTemporaryDir> dir_;
};

// The files are given as b, a but read a then b, because the batch is sorted by path before
// reading.
void BatchTest::kissBatchReadsInSortedOrderWithRefreshAfterEach() {
  FormFixture f;
  const std::string b = KissFile(Path("b.kss"), {"2016-04-03 02:00:00", "2016-04-03 02:00:01"});
  const std::string a = KissFile(Path("a.kss"), {"2016-04-03 01:00:00"});
  f.dialogAnswers.push_back(Selected({b, a}));
  QStringList passes;  // status line and position field at each event pass
  EventPassWatcher watcher([&] {
    const QString seen = Text(f, "Text4") + " | " + Text(f, "Text2");
    // Only changes are recorded, so several identical passes in a row collapse into one entry.
    if (passes.isEmpty() || passes.back() != seen) passes << seen;
  });
  Trigger(f, "MenuFileOpen");
  // The KISS command offers only the KISS filter.
  QCOMPARE(f.dialogFilters, QStringList{kestavon::kKissFilter});
  // The list shows the paths in reading order.
  QCOMPARE(ListEntries(f), QStringList({QString::fromStdString(a), QString::fromStdString(b)}));
  const kestavon::TelemetryState& state = f.form->State();
  QCOMPARE(state.SensorCount, 3);
  // Record 1 is a's frame and record 3 is b's second frame, so records are numbered from 1 in
  // reading order.
  QCOMPARE(state.SensorRecs.at(1).RxTime.str(), std::string("2016-04-03 01:00:00"));
  QCOMPARE(state.SensorRecs.at(3).RxTime.str(), std::string("2016-04-03 02:00:01"));
  // The current file is the last one read.
  QCOMPARE(f.form->CurrentFile(), b);
  // a was refreshed (one record) before b was read.
  QCOMPARE(passes, QStringList({QString::fromStdString(a) + " | ", QString::fromStdString(b) + " | #1 / 1"}));
  // Once the batch is done, the position field shows the first of the three records.
  QCOMPARE(Text(f, "Text2"), QStringLiteral("#1 / 3"));
  QCOMPARE(Text(f, "Text4"), QString::fromStdString(b));
  // The wait cursor is gone after the batch.
  QVERIFY(!QGuiApplication::overrideCursor());
}

void BatchTest::singleFileIsTheOnlyEntry() {
  FormFixture f;
  const std::string a = KissFile(Path("only.kss"), {"2016-04-03 01:00:00"});
  f.dialogAnswers.push_back(Selected({a}));
  Trigger(f, "MenuFileOpen");
  QCOMPARE(ListEntries(f), QStringList{QString::fromStdString(a)});
  QCOMPARE(f.form->State().SensorCount, 1);
}

// Two rows, one with an empty window and one after a batch, to check that a cancelled dialog
// leaves whichever state there was.
void BatchTest::cancelReadsNothing_data() {
  QTest::addColumn<bool>("earlierBatch");
  QTest::newRow("first command of the run") << false;
  QTest::newRow("after a batch") << true;
}

void BatchTest::cancelReadsNothing() {
  QFETCH(bool, earlierBatch);
  FormFixture f;
  const std::string a = KissFile(Path("a.kss"), {"2016-04-03 01:00:00"});
  if (earlierBatch) {
    f.dialogAnswers.push_back(Selected({a}));
    Trigger(f, "MenuFileOpen");
  }
  const QStringList entries = ListEntries(f);
  const QString status = Text(f, "Text4");
  f.dialogAnswers.push_back(OpenDialogOutcome{});  // cancelled
  Trigger(f, "MnuOpenServerlog");
  QCOMPARE(f.form->State().SensorCount, earlierBatch ? 1 : 0);
  QCOMPARE(ListEntries(f), entries);
  QCOMPARE(Text(f, "Text4"), status);
  QCOMPARE(f.form->CurrentFile(), earlierBatch ? a : std::string());
  // In both rows all 24 channel value fields stay empty.
  for (int i = 0; i < 24; ++i) QVERIFY(f.form->ChannelValueText(i).isEmpty());
  QVERIFY(f.messages.isEmpty());
}

// TooLong brings up the German message, while Failed shows no message at all. In neither case are
// the paths that came with the answer read.
void BatchTest::dialogRefusalsReadNothing_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QStringList>("messages");
  QTest::newRow("too many files") << int(OpenDialogOutcome::Kind::TooLong)
                                  << QStringList{QStringLiteral("Es wurden zu viele Dateien ausgewählt!")};
  QTest::newRow("other failure") << int(OpenDialogOutcome::Kind::Failed) << QStringList{};
}

void BatchTest::dialogRefusalsReadNothing() {
  QFETCH(int, kind);
  QFETCH(QStringList, messages);
  FormFixture f;
  const std::string a = KissFile(Path("a.kss"), {"2016-04-03 01:00:00"});
  // Path a comes with the answer, so nothing being read shows that the kind alone decided.
  f.dialogAnswers.push_back({OpenDialogOutcome::Kind(kind), {a}});
  Trigger(f, "MenuFileOpen");
  QCOMPARE(f.messages, messages);
  QCOMPARE(f.form->State().SensorCount, 0);
  QVERIFY(f.form->CurrentFile().empty());
  QVERIFY(ListEntries(f).isEmpty());
}

void BatchTest::overlongSelectionMessageHasOnlyOkAndProgramTitle() {
  // A Form1 built without the fixture's dialog recorder, so the real QMessageBox appears.
  kestavon::Form1::Options options;
  options.forms = kestavon::RegionalForms();
  options.programFolder = dir_->path();
  options.openDialog = [](const QString&) { return OpenDialogOutcome{OpenDialogOutcome::Kind::TooLong, {}}; };
  kestavon::Form1 form(std::move(options));  // the real message box
  QString title, text;
  QMessageBox::StandardButtons buttons;
  // The box is modal and blocks inside OnOpenKissFile. The zero timer fires from the box's own
  // event loop, reads the box and accepts it, so the call can return.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    title = box->windowTitle();
    text = box->text();
    buttons = box->standardButtons();
    box->accept();
  });
  form.OnOpenKissFile();
  QCOMPARE(title, QStringLiteral("Kestavon Telemetry Decoder"));
  QCOMPARE(text, QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
  // OK is the only button offered.
  QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QVERIFY(form.CurrentFile().empty());
}

void BatchTest::dialogFiltersKeepTheirOrderAndMatchEveryName() {
  // The description stays as written; "*.*" has to match names without a dot
  // here, so its pattern becomes "*".
  QCOMPARE(kestavon::QtNameFilters(kestavon::kKissFilter),
           QStringList({"Log Files (*.kss) (*.kss)", "Text Files (*.txt) (*.txt)", "All Files (*.*) (*)"}));
  // The server log's filter list starts with its .log entry.
  QCOMPARE(kestavon::QtNameFilters(kestavon::kServerLogFilter).first(), QStringLiteral("Log Files (*.log) (*.log)"));
}

void BatchTest::kissBatchStopsAtFileThatCannotBeOpened() {
  FormFixture f;
  const std::string a = KissFile(Path("a.kss"), {"2016-04-03 01:00:00"});
  // b is missing and falls between a and c in sorted order.
  const std::string b = Path("b.kss").toStdString();  // never written
  const std::string c = KissFile(Path("c.kss"), {"2016-04-03 03:00:00"});
  f.dialogAnswers.push_back(Selected({c, b, a}));
  Trigger(f, "MenuFileOpen");
  // Only a was read: the KISS batch stops at b and never reaches c.
  QCOMPARE(f.form->State().SensorCount, 1);
  // The file that failed still becomes the current one and stands on the status line.
  QCOMPARE(f.form->CurrentFile(), b);
  QCOMPARE(Text(f, "Text4"), QString::fromStdString(b));
  QCOMPARE(Text(f, "Text2"), QStringLiteral("#1 / 1"));  // a's refresh stands
  QVERIFY(!QGuiApplication::overrideCursor());
  // stopped marks the batch as ended early, with no message box shown.
  QVERIFY(f.form->LastBatch().stopped);
  QVERIFY(f.messages.isEmpty());
  QVERIFY(!f.form->Loading());
}

void BatchTest::serverLogBatchGoesOnPastMissingFile() {
  FormFixture f;
  const std::string a = LogFile(Path("a.log"), {"2016-04-03 01:00:00"});
  const std::string b = Path("b.log").toStdString();
  const std::string c = LogFile(Path("c.log"), {"2016-04-03 03:00:00", "2016-04-03 03:00:01"});
  // Server logs go past the missing b to c, so a's one record and c's two are read.
  f.dialogAnswers.push_back(Selected({b, c, a}));
  Trigger(f, "MnuOpenServerlog");
  QCOMPARE(f.dialogFilters, QStringList{kestavon::kServerLogFilter});
  QCOMPARE(f.form->State().SensorCount, 3);
  // Record 2 is c's first, right after a's single record.
  QCOMPARE(f.form->State().SensorRecs.at(2).RxTime.str(), std::string("2016-04-03 03:00:00"));
  QCOMPARE(f.form->CurrentFile(), c);
  QCOMPARE(Text(f, "Text2"), QStringLiteral("#1 / 3"));
  QVERIFY(!f.form->LastBatch().stopped);
}

void BatchTest::sameFileInTwoCommandsIsDecodedTwice() {
  FormFixture f;
  const std::string a = KissFile(Path("a.kss"), {"2016-04-03 01:00:00", "2016-04-03 01:00:01"});
  f.dialogAnswers.push_back(Selected({a}));
  f.dialogAnswers.push_back(Selected({a}));
  Trigger(f, "MenuFileOpen");
  Trigger(f, "MenuFileOpen");
  // Opening a twice appends its two records again, four in all, so nothing is de-duplicated across
  // commands.
  QCOMPARE(f.form->State().SensorCount, 4);
  // Record 3 is the first frame of the second read of a.
  QCOMPARE(f.form->State().SensorRecs.at(3).RxTime.str(), std::string("2016-04-03 01:00:00"));
}

void BatchTest::secondOpenDuringBatchDoesNothing() {
  FormFixture f;
  const std::string a = KissFile(Path("a.kss"), {"2016-04-03 01:00:00"});
  const std::string b = KissFile(Path("b.kss"), {"2016-04-03 02:00:00"});
  f.dialogAnswers.push_back(Selected({a, b}));
  f.dialogAnswers.push_back(Selected({a}));
  // At every pass while a and b load, both open commands are fired. None of them opens a dialog,
  // so only one filter is recorded and the second queued answer stays unused.
  EventPassWatcher watcher([&] {
    Trigger(f, "MenuFileOpen");
    Trigger(f, "MnuOpenServerlog");
  });
  Trigger(f, "MenuFileOpen");
  QCOMPARE(f.dialogFilters.size(), 1);
  QCOMPARE(f.form->State().SensorCount, 2);
  QCOMPARE(f.form->CurrentFile(), b);
}

void BatchTest::exitDuringLoadEndsWithoutFinishingTheLoad_data() {
  QTest::addColumn<bool>("closeWindow");  // the title bar's close instead of Exit
  QTest::newRow("Exit") << false;
  QTest::newRow("window closed") << true;
}

void BatchTest::exitDuringLoadEndsWithoutFinishingTheLoad() {
  QFETCH(bool, closeWindow);
  FormFixture f;
  f.form->show();
  const std::string a = KissFile(Path("a.kss"), {"2016-04-03 01:00:00"});
  const std::string b = KissFile(Path("b.kss"), {"2016-04-03 02:00:00"});
  f.dialogAnswers.push_back(Selected({a, b}));
  bool exitChosen = false;
  bool closedAtOnce = false;
  // Exit or close is requested only once, at the first event pass, before the first file is read.
  EventPassWatcher watcher([&] {
    if (exitChosen) return;
    exitChosen = true;
    if (closeWindow) {
      // close() returns false, because the window refuses to close while loading.
      closedAtOnce = f.form->close();
    } else {
      Trigger(f, "MenuFileExit");
    }
  });
  Trigger(f, "MenuFileOpen");
  // The window stays until the load has ended; then the program ends it.
  QVERIFY(!closedAtOnce);
  // quit is called once, after the load has unwound.
  QCOMPARE(f.quitCalls, 1);
  QCOMPARE(f.form->State().SensorCount, 0);  // ended before the first file was read
  // a was announced as current but not read.
  QCOMPARE(f.form->CurrentFile(), a);
  QVERIFY(!f.form->Loading());
  QVERIFY(!QGuiApplication::overrideCursor());
}

void BatchTest::cancelKeepsWhatWasReadAndTheProgramGoesOn() {
  // The progress bar and Cancel at once, not after half a second.
  FormFixture f(kestavon::RegionalForms(), {}, 0);
  f.form->show();
  const std::string a = KissFile(Path("a.kss"), {"2016-04-03 01:00:00"});
  const std::string b = KissFile(Path("b.kss"), {"2016-04-03 02:00:00"});
  const std::string c = KissFile(Path("c.kss"), {"2016-04-03 03:00:00"});
  f.dialogAnswers.push_back(Selected({c, a, b}));
  auto* bar = f.Find<QProgressBar>("LoadProgress");
  auto* cancel = f.Find<QPushButton>("LoadCancel");
  QVERIFY(bar && cancel);
  // Both are hidden before any load starts.
  QVERIFY(!bar->isVisible() && !cancel->isVisible());
  QString barText;
  EventPassWatcher watcher([&] {
    // Cancel as the second file is about to be read.
    if (!barText.isEmpty() || Text(f, "Text4") != QString::fromStdString(b) || !cancel->isVisible()) return;
    // Read when b is announced, the second of three files in sorted order with none of it read
    // yet.
    barText = bar->text();
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  Trigger(f, "MenuFileOpen");
  QCOMPARE(barText, QStringLiteral("file 2 of 3: 0%"));
  QCOMPARE(f.quitCalls, 0);
  QVERIFY(f.form->LastBatch().cancelled);
  QVERIFY(!f.form->Loading());
  QVERIFY(!QGuiApplication::overrideCursor());
  QVERIFY(!bar->isVisible() && !cancel->isVisible());
  // The status line says the load was cancelled and how far it came.
  QCOMPARE(Text(f, "Text4"), QStringLiteral("Cancelled: 1 of 3 files read"));
  // The first file's record is shown; the window takes commands again.
  QCOMPARE(f.form->State().SensorCount, 1);
  // The scroll bar is enabled again, and channel 5 shows a value from a's record.
  QVERIFY(Scroll(f)->isEnabled());
  QVERIFY(!Value(f, 5).isEmpty());
  // c can be opened again and adds a second record, and the new batch is not marked cancelled.
  f.dialogAnswers.push_back(Selected({c}));
  Trigger(f, "MenuFileOpen");
  QCOMPARE(f.form->State().SensorCount, 2);
  QVERIFY(!f.form->LastBatch().cancelled);
}

void BatchTest::exitWhenIdleEndsAtOnce() {
  FormFixture f;
  Trigger(f, "MenuFileExit");
  QCOMPARE(f.quitCalls, 1);
}

// Between the files of a batch the user's clicks select a channel and move
// the scroll bar over the lists as far as they are read, and the window
// shows it before reading on; the refresh after the next file brings back
// channel 5.
void BatchTest::channelButtonsAndScrollBarWorkAndShowDuringLoad() {
  FormFixture f;
  f.form->show();
  // Waits until the window is on screen, so paint events are delivered.
  QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
  const std::string a = KissFile(Path("a.kss"), {"2016-04-03 01:00:00", "2016-04-03 01:00:01", "2016-04-03 01:00:02"});
  const std::string b = KissFile(Path("b.kss"), {"2016-04-03 02:00:00"});
  const std::string c = KissFile(Path("c.kss"), {"2016-04-03 03:00:00"});
  f.dialogAnswers.push_back(Selected({a, b, c}));
  // The chart group's caption each time it is drawn.
  auto* chartGroup = f.Find<QGroupBox>("Frame1");
  QStringList painted;
  // The filter only watches and returns false, so the group box still paints itself.
  struct PaintWatcher : QObject {
    std::function<void()> onPaint;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) onPaint();
      return false;
    }
  } paints;
  // Records the group box's title at each paint.
  paints.onPaint = [&] { painted << chartGroup->title(); };
  chartGroup->installEventFilter(&paints);
  bool clicked = false;
  QString titleAfterClick;
  QString positionAfterMove;
  QString valueAfterMove;
  EventPassWatcher watcher([&] {
    // Before b is read: a's three records are in.
    if (clicked || Text(f, "Text4") != QString::fromStdString(b)) return;
    clicked = true;
    // Clicking channel 3's radio button sets the chart group's title to that channel's caption at
    // once.
    QTest::mouseClick(f.Find<QRadioButton>("Option1(3)"), Qt::LeftButton);
    titleAfterClick = chartGroup->title();
    // Moving to the maximum shows the last of a's three records.
    Scroll(f)->triggerAction(QAbstractSlider::SliderToMaximum);
    positionAfterMove = Position(f);
    valueAfterMove = Value(f, 3);
  });
  Trigger(f, "MenuFileOpen");
  chartGroup->removeEventFilter(&paints);
  QVERIFY(clicked);
  QCOMPARE(titleAfterClick, QStringLiteral("Magn X (mG)"));
  QCOMPARE(positionAfterMove, QStringLiteral("#3 / 3"));
  QVERIFY(!valueAfterMove.isEmpty());
  // Drawn before the rest was read, and then back to channel 5.
  QVERIFY2(painted.contains(QStringLiteral("Magn X (mG)")), qPrintable(painted.join(", ")));
  // After the batch, channel 5 is selected again.
  QCOMPARE(f.form->SelectedChannel(), 5);
  QCOMPARE(chartGroup->title(), QStringLiteral("Magn Z (mG)"));
  // Three records from a, plus one each from b and c.
  QCOMPARE(f.form->State().SensorCount, 5);
}

void BatchTest::positionFieldCountsLogLinesDuringLoad() {
  FormFixture f;
  const std::string a = LogFile(Path("a.log"), {"2016-04-03 01:00:00", "2016-04-03 01:00:01"});
  f.dialogAnswers.push_back(Selected({a}));
  QStringList seen;
  EventPassWatcher watcher([&] { seen << Text(f, "Text2"); });
  Trigger(f, "MnuOpenServerlog");
  // The first line is announced before it is decoded, as the line the user
  // would find in the log.
  QVERIFY2(seen.contains("line 1"), qPrintable(seen.join(',')));
  for (const QString& text : seen) {
    QVERIFY2(text.isEmpty() || text.startsWith("line ") || text.startsWith('#'), qPrintable(text));
  }
  QCOMPARE(Text(f, "Text2"), QStringLiteral("#1 / 2"));
}

void BatchTest::beaconFieldShowsLatestBeacon() {
  // A whole simulated pass (150 ticks): its beacons go from sunlight into the
  // earth's shadow, so the first and the last beacon say different things.
  FormFixture f;
  kestavon::gen::PassSimulator pass(1);
  test::Bytes capture;
  QStringList beacons;  // bytes 18..39 of each beacon frame, in file order
  for (int tick = 0; tick < 150; ++tick) {
    // Each NextTick gives the frames received in one tick, and the first frame's receive time
    // becomes the tick's timestamp frame.
    const std::vector<kestavon::gen::ReceivedFrame> frames = pass.NextTick();
    AppendKiss(capture, test::TimestampFrame(frames.front().rxTime));
    for (const kestavon::gen::ReceivedFrame& frame : frames) {
      AppendKiss(capture, frame.bytes);
      if (frame.kind == kestavon::gen::FrameKind::Beacon) {
        // An offset of 17 with a length of 22 gives the bytes the comment above counts as 18 to
        // 39, numbering from 1.
        beacons << QString::fromLatin1(reinterpret_cast<const char*>(frame.bytes.data()) + 17, 22);
      }
    }
  }
  QVERIFY(beacons.size() > 1);
  QVERIFY(beacons.front() != beacons.back());
  f.dialogAnswers.push_back(Selected({WriteFile(Path("beacon.kss"), capture)}));
  Trigger(f, "MenuFileOpen");
  // Text5 shows the last beacon in the file, not the first.
  QCOMPARE(f.Find<QPlainTextEdit>("Text5")->toPlainText(), beacons.back());
}

void BatchTest::filesGivenDirectlyGetReaderByName() {
  FormFixture f;
  const std::string log = LogFile(Path("x.log"), {"2016-04-03 01:00:00"});
  const std::string kiss = KissFile(Path("y.kss"), {"2016-04-03 02:00:00"});
  // KindByName picks the reader from each name. The files are still read in sorted order, x.log
  // before y.kss, as the list shows.
  f.form->OpenFiles({kiss, log}, [](const std::string& path) { return kestavon::KindByName(path); });
  QCOMPARE(f.form->State().SensorCount, 2);
  QCOMPARE(ListEntries(f), QStringList({QString::fromStdString(log), QString::fromStdString(kiss)}));
  // Channel 5 is selected after the batch.
  QCOMPARE(f.form->SelectedChannel(), 5);
}

void BatchTest::droppedFilesAreReadAsOneBatch() {
  FormFixture f;
  const std::string a = KissFile(Path("a.kss"), {"2016-04-03 01:00:00"});
  const std::string b = LogFile(Path("b.log"), {"2016-04-03 02:00:00"});
  QMimeData data;
  // Given b before a. After sorting, b is the last file read and so ends up current.
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(b)), QUrl::fromLocalFile(QString::fromStdString(a))});
  // A drop is delivered only to the widget that accepted the drag entering.
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(f.form.get(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(f.form.get(), &drop);
  // Polled with QTRY, since the drop may start the batch from a later event pass.
  QTRY_COMPARE(f.form->State().SensorCount, 2);
  QCOMPARE(f.form->CurrentFile(), b);
}

void BatchTest::reportCsvAndSnapshotAreRefusedDuringLoad() {
  FormFixture f;
  f.form->show();
  const std::string a = KissFile(Path("a.kss"), {"2016-04-03 01:00:00"});
  const std::string b = KissFile(Path("b.kss"), {"2016-04-03 02:00:00"});
  f.dialogAnswers.push_back(Selected({a, b}));
  QStringList statuses;  // after each command, at the first event pass
  // At the first pass of the load, each of the three writing commands is tried once.
  EventPassWatcher watcher([&] {
    if (!statuses.isEmpty()) return;
    Trigger(f, "WriteTLMFile");
    statuses << Text(f, "Text4");
    Trigger(f, "WriteCSVFile");
    statuses << Text(f, "Text4");
    f.Find<QPushButton>("Command1")->click();
    statuses << Text(f, "Text4");
  });
  Trigger(f, "MenuFileOpen");
  // Each refused command leaves the busy text on the status line.
  QCOMPARE(statuses, QStringList(3, kestavon::kBusyReadingText));
  QCOMPARE(f.form->State().SensorCount, 2);  // the load went on
  // Nothing was written for either file, no TLM, no CSV and no kestavon_ snapshot in the fixture's
  // folder.
  for (const char* name : {"a.tlm", "a.csv", "b.tlm", "b.csv"}) QVERIFY2(!QFile::exists(Path(name)), name);
  QVERIFY(QDir(f.folder.path()).entryList({"kestavon_*"}).isEmpty());
  // After the load the commands write as before.
  Trigger(f, "WriteTLMFile");
  // After the load, the TLM file is written for the current file, b.
  QCOMPARE(Text(f, "Text4"), Path("b.tlm") + " has been written");
}

void BatchTest::statusLineAndListShowPathsAsTheFileSystemNamesThem() {
  FormFixture f;
  const QString name = dir_->filePath(QStringLiteral("März.kss"));
  // The path with the umlaut reaches the window as the file system's bytes from QFile::encodeName.
  const std::string bytes = QFile::encodeName(name).toStdString();
  KissFile(name, {"2016-04-03 01:00:00"});
  f.dialogAnswers.push_back(Selected({bytes}));
  Trigger(f, "MenuFileOpen");
  QCOMPARE(f.form->State().SensorCount, 1);
  // The status line and the list show the decoded name, while CurrentFile keeps the bytes.
  QCOMPARE(Text(f, "Text4"), name);
  QCOMPARE(ListEntries(f), QStringList{name});
  QCOMPARE(f.form->CurrentFile(), bytes);
}

void BatchTest::choiceFromTwoFoldersReadsEachFileFromItsOwnFolder() {
  using Kind = OpenDialogOutcome::Kind;
  QVERIFY(QDir(dir_->path()).mkpath("one") && QDir(dir_->path()).mkpath("two"));
  const std::string a = KissFile(Path("one/a.kss"), {"2016-04-03 01:00:00"});
  const std::string b = KissFile(Path("two/b.kss"), {"2016-04-03 02:00:00"});
  // Files from two folders keep their full paths, in the order given.
  const OpenDialogOutcome apart = kestavon::OutcomeOfChoice({b, a});
  QCOMPARE(int(apart.kind), int(Kind::Selected));
  QCOMPARE(apart.paths, (std::vector<std::string>{b, a}));
  FormFixture f;
  f.dialogAnswers.push_back(apart);
  Trigger(f, "MenuFileOpen");
  QCOMPARE(f.form->State().SensorCount, 2);
  QCOMPARE(f.form->CurrentFile(), b);

  // Files of one folder come from the selection text, as the dialog's own
  // text names them: the root folder keeps its doubled separator.
  QCOMPARE(kestavon::OutcomeOfChoice({"/x/b.kss", "/x/a.kss"}).paths,
           (std::vector<std::string>{"/x/b.kss", "/x/a.kss"}));
  // For a file in the root folder the folder part is a lone separator, so the joined path gets a
  // doubled one.
  QCOMPARE(kestavon::OutcomeOfChoice({"/b.kss", "/a.kss"}).paths,
           (std::vector<std::string>{"//b.kss", "//a.kss"}));
  // An empty choice counts as cancelled.
  QCOMPARE(int(kestavon::OutcomeOfChoice({}).kind), int(Kind::Cancelled));
  // The 2048-character rule holds for a selection from several folders too.
  std::vector<std::string> many;
  // 200 paths alternating between two folders, each 15 characters long, make at least 3,000
  // characters, above the 2048-character limit.
  for (int i = 0; i < 200; ++i) many.push_back((i % 2 ? "/x/" : "/y/") + std::string(8, 'n') + ".kss");
  QCOMPARE(int(kestavon::OutcomeOfChoice(many).kind), int(Kind::TooLong));
}

void BatchTest::loadSummaryOnTheStatusLineAndOneNoticePerBatch() {
  FormFixture f;
  const QString a = Path("a.log");
  const QString b = Path("b.log");  // never written
  // b is never written, and a holds two sensor lines.
  LogFile(a, {"2016-04-03 01:00:00", "2016-04-03 01:00:01"});
  f.dialogAnswers.push_back(Selected({b.toStdString(), a.toStdString()}));
  Trigger(f, "MnuOpenServerlog");
  const QString counts = a + ": 0 timestamp, 0 beacon, 2 sensor, 0 power, 0 other frames";
  // The summary is the status line's tool tip, one line per file.
  const QStringList lines = f.Find<QLineEdit>("Text4")->toolTip().split('\n');
  QCOMPARE(lines.size(), 2);
  // a comes first and b's failure second, in sorted path order.
  QCOMPARE(lines[0], counts);
  QVERIFY2(lines[1].startsWith(b + ": could not be read ("), qPrintable(lines[1]));
  // One notice for the whole batch, naming only the unreadable file.
  QCOMPARE(f.notices.size(), 1);
  QVERIFY2(f.notices[0].startsWith(b + " could not be read: "), qPrintable(f.notices[0]));
  QVERIFY(f.messages.isEmpty());  // nothing that holds up the window
  // A batch without trouble brings fresh counts and no notice.
  f.dialogAnswers.push_back(Selected({a.toStdString()}));
  Trigger(f, "MnuOpenServerlog");
  // A clean batch replaces the tool tip and adds no notice, so the count stays at 1.
  QCOMPARE(f.Find<QLineEdit>("Text4")->toolTip(), counts);
  QCOMPARE(f.notices.size(), 1);
}

void BatchTest::noticeNamesFramesAFullListCouldNotTake() {
  kestavon::BatchOutcome outcome;
  kestavon::FileSummary full;
  // The path is given as the file system's bytes, and both texts below show it decoded.
  full.path = "/caps/M\xc3\xa4rz.kss";  // the file system's bytes
  full.frames = {.timestamp = 3, .beacon = 1, .sensor = 10005, .power = 40, .other = 2};
  // Only sensor frames that were not stored bring a notice. unsetClock appears in the summary
  // alone.
  full.notStoredSensor = 5;
  full.unsetClock = 7;
  kestavon::FileSummary fine;
  fine.path = "/caps/b.kss";
  fine.frames.beacon = 1;
  outcome.files = {full, fine};
  QCOMPARE(kestavon::LoadNoticeText(outcome),
           QStringLiteral("/caps/März.kss: 5 sensor and 0 power frames were not stored, the record lists are full"));
  QCOMPARE(kestavon::LoadSummaryText(outcome),
           QStringLiteral("/caps/März.kss: 3 timestamp, 1 beacon, 10005 sensor, 40 power, 2 other frames; "
                          "not stored: 5 sensor, 0 power; 7 sensor records without on-board time\n"
                          "/caps/b.kss: 0 timestamp, 1 beacon, 0 sensor, 0 power, 0 other frames"));
  outcome.files.pop_back();
  outcome.files.front().notStoredSensor = 0;
  // With the second file gone and nothing left unstored, the notice text is empty.
  QCOMPARE(kestavon::LoadNoticeText(outcome), QString());  // records without a clock are kept
}

// Files that gave nothing the window could show, and a log whose last line
// was left unread, are named in the batch's notice; files with telemetry
// are not.
void BatchTest::noticeNamesFilesWithoutTelemetryAndUnendedLastLines() {
  FormFixture f;
  const QString random = Path("random.kss");
  test::Bytes noise;
  // 4000 bytes of arithmetic noise, in which no telemetry frame is expected to be found.
  for (int i = 0; i < 4000; ++i) noise.push_back(static_cast<uint8_t>((i * 7919 + i / 3) % 251));
  WriteFile(random, noise);
  const QString empty = Path("empty.kss");
  WriteFile(empty, {});
  const QString text = Path("text.log");
  std::ofstream(text.toStdString(), std::ios::binary) << "not a log\nat all\n";
  const QString open = Path("open.log");
  LogFile(open, {"2016-04-03 01:00:00"});
  // The appended line has no trailing newline, so the file's last line is unended.
  std::ofstream(open.toStdString(), std::ios::binary | std::ios::app)
      << test::LogLine("2016-04-03 01:00:01", NthSensorFrame(1));  // still being written
  const QString good = Path("good.kss");
  KissFile(good, {"2016-04-03 01:00:00"});

  // Two batches, one KISS and one log, each giving one notice.
  f.dialogAnswers.push_back(Selected({random.toStdString(), empty.toStdString(), good.toStdString()}));
  Trigger(f, "MenuFileOpen");
  f.dialogAnswers.push_back(Selected({text.toStdString(), open.toStdString()}));
  Trigger(f, "MnuOpenServerlog");

  QCOMPARE(f.notices.size(), 2);
  // Within a notice the files appear in sorted path order, and good.kss is left out because it has
  // telemetry.
  QCOMPARE(f.notices[0], empty + ": no telemetry frames found\n" + random + ": no telemetry frames found");
  QCOMPARE(f.notices[1], open + ": last line not ended, not read\n" + text + ": no telemetry frames found");
  // open.log's summary line counts its one ended line and notes the unended one.
  QCOMPARE(f.Find<QLineEdit>("Text4")->toolTip().split('\n')[0],
           open + ": 0 timestamp, 0 beacon, 1 sensor, 0 power, 0 other frames; last line not ended, not read");

  // A capture that a read error cut short is no capture without telemetry:
  // it is one that could not be read to its end.
  kestavon::BatchOutcome cut;
  kestavon::FileSummary bad;
  bad.path = "/caps/bad.kss";
  // read set to false with failedPartWay set names the file as not read to its end, followed by
  // the error's message.
  bad.read = false;
  bad.failedPartWay = true;
  bad.error = std::make_error_code(std::errc::io_error);
  cut.files = {bad};
  QCOMPARE(kestavon::LoadNoticeText(cut), QStringLiteral("/caps/bad.kss could not be read to its end: Input/output error"));
}

// Runs every private slot of BatchTest, with each _data slot supplying the rows for its test.
QTEST_MAIN(BatchTest)
#include "batch_test.moc"
