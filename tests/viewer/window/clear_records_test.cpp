// File → Clear records: the records, the beacon and the receive time go, as
// at start-up, after a question when there are records to lose; everything
// else stays, and the next load appends to the empty lists.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "form_fixture.h"
#include "support/frames.h"
#include "viewer/chart/channel_chart.h"

using kestavon::OpenDialogOutcome;
using kestavon::testing::FormFixture;
namespace test = kestavon::test;

namespace {

// Two sensor frames, a power frame and a beacon, each after its timestamp.
std::string Capture(const QString& path) {
  // Each frame is KISS-wrapped and appended in order, so every sensor and power frame follows its
  // timestamp frame.
  test::Bytes bytes;
  for (const test::Bytes& frame :
       {test::TimestampFrame("2016-04-03 14:05:10"), test::SensorFrame(),
        test::TimestampFrame("2016-04-03 14:05:11"), test::SensorFrame({16, 4, 3, 14, 5, 10}),
        test::PowerFrame(), test::BeaconFrame("KESTAVON-1 BEACON 0042")}) {
    const test::Bytes framed = test::Kiss(frame);
    bytes.insert(bytes.end(), framed.begin(), framed.end());
  }
  // The temporary ofstream is destroyed at the end of this statement, so the file is flushed and
  // closed before Load reads it.
  std::ofstream(path.toStdString(), std::ios::binary) << std::string(bytes.begin(), bytes.end());
  return path.toStdString();
}

// The answer is queued before triggering, because the open action takes its dialog result from
// dialogAnswers.
void Load(FormFixture& f, const std::string& path) {
  f.dialogAnswers.push_back({OpenDialogOutcome::Kind::Selected, {path}});
  f.Find<QAction>("MenuFileOpen")->trigger();
}

void Clear(FormFixture& f) { f.Find<QAction>("MnuClearRecords")->trigger(); }

}  // namespace

// All slots write a.kss into the one temporary directory; each test overwrites it before loading.
class ClearRecordsTest : public QObject {
  Q_OBJECT

 private slots:
  void noAnswerKeepsEverything();
  void yesEmptiesRecordsBeaconAndReceiveTimeAndNothingElse();
  void nothingIsAskedWithoutRecords();
  void loadingAfterwardsStartsFromEmptyLists();

 private:
  QTemporaryDir dir_;
};

void ClearRecordsTest::noAnswerKeepsEverything() {
  FormFixture f;
  Load(f, Capture(dir_.filePath("a.kss")));
  const QString position = kestavon::testing::Position(f);
  // A false answer declines the clear, and it must be queued before Clear asks.
  f.askAnswers.push_back(false);
  Clear(f);
  QCOMPARE(f.questions.size(), 1);
  // The question names the counts from Capture: two sensor frames and one power frame.
  QVERIFY(f.questions.front().contains(QStringLiteral("2 sensor and 1 power")));
  QCOMPARE(f.form->State().SensorCount, 2);
  QCOMPARE(f.Find<QPlainTextEdit>("Text5")->toPlainText(), QStringLiteral("KESTAVON-1 BEACON 0042"));
  QCOMPARE(kestavon::testing::Position(f), position);
  QVERIFY(kestavon::testing::Scroll(f)->isEnabled());
}

void ClearRecordsTest::yesEmptiesRecordsBeaconAndReceiveTimeAndNothingElse() {
  FormFixture f;
  const std::string path = Capture(dir_.filePath("a.kss"));
  Load(f, path);
  // Check1 and the channel are changed before clearing, so the later asserts show that user
  // choices survive.
  f.Find<QCheckBox>("Check1")->setChecked(false);
  f.form->OnChannelSelected(2);
  // The label is confirmed non-empty here, so its emptiness after Clear proves the clear emptied
  // it.
  QVERIFY(!f.Find<QLabel>("Label5")->text().isEmpty());
  f.askAnswers.push_back(true);
  Clear(f);

  const kestavon::TelemetryState& s = f.form->State();
  QCOMPARE(s.SensorCount, 0);
  QVERIFY(!s.PowerCount.has_value());
  QVERIFY(s.BeaconText.empty());
  QVERIFY(s.RxStamp.empty());
  QVERIFY(!s.LastObcTime.has_value());
  // Record 1 is still reachable but zeroed, so the clear resets values without removing that slot.
  QCOMPARE(s.SensorRecs.at(1).Values[0], 0.0);
  QVERIFY(f.Find<QPlainTextEdit>("Text5")->toPlainText().isEmpty());
  QVERIFY(f.Find<QLabel>("Label5")->text().isEmpty());
  for (int channel = 0; channel < kestavon::kChannelCount; ++channel) {
    QVERIFY(kestavon::testing::Value(f, channel).isEmpty());
  }
  QVERIFY(!kestavon::testing::Scroll(f)->isEnabled());
  // With no records, the scroll bar is disabled and left at 1.
  QCOMPARE(kestavon::testing::Scroll(f)->value(), 1);
  QCOMPARE(f.form->Chart()->RowCount(), 0);
  // What the user chose and which file the exports are named after stay.
  QCOMPARE(f.form->SelectedChannel(), 2);
  QVERIFY(!f.Find<QCheckBox>("Check1")->isChecked());
  QCOMPARE(f.form->CurrentFile(), path);
  QVERIFY(!f.form->ChannelCaption(2).isEmpty());
}

void ClearRecordsTest::nothingIsAskedWithoutRecords() {
  FormFixture f;
  // No answer is queued, so the check is only that no question was recorded.
  Clear(f);
  QVERIFY(f.questions.isEmpty());
  QCOMPARE(f.form->State().SensorCount, 0);
}

void ClearRecordsTest::loadingAfterwardsStartsFromEmptyLists() {
  FormFixture f;
  const std::string path = Capture(dir_.filePath("a.kss"));
  Load(f, path);
  // A second load of the same file appends, which doubles the sensor count to 4.
  Load(f, path);  // loading appends
  QCOMPARE(f.form->State().SensorCount, 4);
  f.askAnswers.push_back(true);
  Clear(f);
  // After the clear, the same file yields 2 sensors, not 6.
  Load(f, path);
  QCOMPARE(f.form->State().SensorCount, 2);
  QCOMPARE(f.form->State().PowerCount, std::optional<int32_t>(1));
  QCOMPARE(f.Find<QPlainTextEdit>("Text5")->toPlainText(), QStringLiteral("KESTAVON-1 BEACON 0042"));
  QVERIFY(kestavon::testing::Scroll(f)->isEnabled());
  // Record 2 carries the capture's second timestamp, so numbering restarted rather than following
  // the cleared records.
  QCOMPARE(f.form->State().SensorRecs.at(2).RxTime, std::string("2016-04-03 14:05:11"));
}

QTEST_MAIN(ClearRecordsTest)
#include "clear_records_test.moc"
