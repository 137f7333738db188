// One receive text, one instant: the session's chart, the Plots window's
// session source and the archive place a frame at the same instant, or all
// three count it without a time. The same frame goes through the real
// reader and decoder to all three at once.
#include <QtTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_recorder.h"
#include "archive_open/open_archive.h"
#include "capture/kiss_reader.h"
#include "decode/frame_decoder.h"
#include "plot/plot_source.h"
#include "support/frames.h"
#include "support/temp_folder.h"
#include "viewer/chart/channel_chart.h"
#include "viewer/chart/draw_chart.h"

using kestavon::TelemetryState;

// Registers std::optional<int64_t> with Qt's type system so it can serve as a QTest data column
// and be read back with QFETCH; the expected instant needs to be able to say "no time".
Q_DECLARE_METATYPE(std::optional<int64_t>)

namespace {

// DrawChart and SessionSource().Series are both given this same channel, so both read the one
// sensor record the frame decodes to.
constexpr int kChannel = 5;  // a sensor channel

// The instant each of the three gives a sensor frame decoded under `text`.
struct Placed {
  // Set only when the chart shows exactly one row and that row has a time; stays empty otherwise.
  std::optional<int64_t> chart;
  // Set only when the session series holds exactly one timed point.
  std::optional<int64_t> session;
  // Takes whatever rxUtc the single stored frame carries, so an archive that stores no time leaves
  // it empty.
  std::optional<int64_t> archive;
};

// Opens a fresh archive in `folder`, decodes one sensor frame under `text` while the recorder
// listens, and then reads the frame's instant from the chart, the session source and an archive
// scan. Any setup failure calls qFatal, which stops the whole test program instead of failing just
// one row.
Placed PlaceUnder(const std::string& text, const std::filesystem::path& folder) {
  using namespace kestavon;
  TelemetryState state;
  std::unique_ptr<archive::ArchiveStore> store;
  // The archive file sits in the per-test folder. init and cleanup run around every data row, so
  // each row opens an empty archive.
  const archive::Status opened =
      archive::OpenArchive((folder / "archive.sqlite").string(), archive::OpenMode::Adding, store);
  if (!opened.ok()) qFatal("%s", opened.error.c_str());
  {
    archive::ArchiveRecorder recorder(*store);
    recorder.BeginBatch("", 1000);
    recorder.BeginSource("pass.kss");
    RegionalForms forms;
    FrameDecoder decoder(state, forms);
    // Built before the reader is fed, so the one decoded frame is seen by the recorder as well as
    // by `state`.
    const ListeningTo listening(decoder, &recorder);
    // The receive text as a reader leaves it for the frames that follow.
    state.RxStamp = text;
    KissStreamReader reader(decoder);
    reader.Feed(test::Kiss(test::SensorFrame()));
    reader.Finish();
    const archive::Status finished = recorder.Finish();
    if (!finished.ok()) qFatal("%s", finished.error.c_str());
  }

  Placed placed;
  ChannelChart chart;
  chart.SetAxis(ChartAxis::ReceiveTime);
  DrawChart(chart, state, kChannel, true);
  // A row without a time leaves `chart` empty. This is how the "none" rows agree across all three.
  if (chart.RowCount() == 1 && chart.RowsWithoutTime() == 0) {
    // A record stands for its second: the extent is that second around it.
    placed.chart = static_cast<int64_t>(chart.Extent().begin + 0.5);
  }
  const plot::PlotSeries series = plot::SessionSource(state).Series(kChannel);
  if (series.size() == 1) placed.session = static_cast<int64_t>(series.times().front());
  // The session must keep the record exactly once, either timed or counted without a time. Losing
  // it or doubling it is fatal.
  if (series.size() + static_cast<size_t>(series.withoutTime()) != 1) qFatal("the session lost the record");

  int frames = 0;
  store->Scan({}, [&](const archive::StoredFrame& frame) {
    placed.archive = frame.rxUtc;
    ++frames;
    return true;
  });
  // More than one stored frame would make `placed.archive` hold only the last one's time, so the
  // count is checked.
  if (frames != 1) qFatal("the archive holds %d frames", frames);
  return placed;
}

}  // namespace

class ReceiveInstantTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { folder_ = kestavon::test::MakeTempFolder("kestavon-receive-instant-"); }
  void cleanup() { std::filesystem::remove_all(folder_); }
  void oneReceiveTextGivesOneInstantEverywhere_data();
  void oneReceiveTextGivesOneInstantEverywhere();

 private:
  std::filesystem::path folder_;
};

// Accepted texts differ only in the date separator ('-', '/' or '.', used consistently) and in a
// space or upper-case 'T' before the time. Everything else must be rejected by all three consumers
// alike.
void ReceiveInstantTest::oneReceiveTextGivesOneInstantEverywhere_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<std::optional<int64_t>>("instant");
  const std::optional<int64_t> none;
  const std::optional<int64_t> six = 1777615211;  // 2026-05-01 06:00:11 UTC
  QTest::newRow("ISO") << QByteArray("2026-05-01 06:00:11") << six;
  QTest::newRow("slashes") << QByteArray("2026/05/01 06:00:11") << six;
  QTest::newRow("dots") << QByteArray("2026.05.01 06:00:11") << six;
  QTest::newRow("T") << QByteArray("2026-05-01T06:00:11") << six;
  QTest::newRow("dots and T") << QByteArray("2026.05.01T06:00:11") << six;
  // Epoch and pre-epoch rows show that 0 and negative instants are real values, distinct from "no
  // time".
  QTest::newRow("epoch") << QByteArray("1970-01-01 00:00:00") << std::optional<int64_t>(0);
  QTest::newRow("before the epoch") << QByteArray("1969-12-31 23:59:59") << std::optional<int64_t>(-1);
  // 2024 is a leap year, so 29 February is valid; the "no such day" row checks the same date in
  // 2025.
  QTest::newRow("leap day") << QByteArray("2024-02-29 23:59:59") << std::optional<int64_t>(1709251199);
  QTest::newRow("short") << QByteArray("2026-05-01 06:00") << none;
  QTest::newRow("one digit short") << QByteArray("2026-05-01 06:00:1") << none;
  QTest::newRow("trailing text") << QByteArray("2026-05-01 06:00:11x") << none;
  QTest::newRow("mixed separators") << QByteArray("2026-05/01 06:00:11") << none;
  QTest::newRow("underscore before the time") << QByteArray("2026-05-01_06:00:11") << none;
  QTest::newRow("lower-case t") << QByteArray("2026-05-01t06:00:11") << none;
  QTest::newRow("no such day") << QByteArray("2025-02-29 06:00:11") << none;
  QTest::newRow("hour 24") << QByteArray("2026-05-01 24:00:00") << none;
  QTest::newRow("minute 60") << QByteArray("2026-05-01 06:60:00") << none;
  QTest::newRow("month 13") << QByteArray("2026-13-01 06:00:11") << none;
  QTest::newRow("year 0") << QByteArray("0000-01-01 00:00:00") << none;
  QTest::newRow("garbage") << QByteArray("not a receive time!") << none;
  // These nineteen bytes are as long as a valid receive text, as is "not a receive time!", so
  // length alone cannot decide.
  QTest::newRow("control bytes") << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13")
                                 << none;
  QTest::newRow("empty") << QByteArray("") << none;
}

void ReceiveInstantTest::oneReceiveTextGivesOneInstantEverywhere() {
  QFETCH(QByteArray, text);
  QFETCH(std::optional<int64_t>, instant);
  const Placed placed = PlaceUnder(text.toStdString(), folder_);
  // All three are compared with one expected value, so any disagreement fails the row.
  QCOMPARE(placed.archive, instant);
  QCOMPARE(placed.session, instant);
  QCOMPARE(placed.chart, instant);
}

QTEST_MAIN(ReceiveInstantTest)
#include "receive_instant_test.moc"
