// The live session without a network: bytes as a TNC sends them, in pieces,
// with the arrival times the connection would give.
#include "live/live_session.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <sstream>

#include "capture/kiss_reader.h"
#include "generator/pass_simulator.h"
#include "live/live_recording.h"
#include "reports/jsonl_export.h"
#include "reports/test_files.h"
#include "support/load_fixture.h"

namespace kestavon::test {
namespace {

using Clock = std::chrono::system_clock;
using kestavon::testing::ReadBytes;
using kestavon::testing::TempFolder;
using kestavon::testing::WriteBytes;

// 2026-05-01 06:00:00 UTC.
const Clock::time_point kMorning = Clock::from_time_t(1777615200);

// Listener that keeps every callback in arrival order, so a test can compare the stored record
// indexes, the beacon texts with their receive times, and the recording failures that one session
// reported against another's.
struct Events final : LiveSessionListener {
  void RecordStored(RecordListKind list, int index) override { records.emplace_back(list, index); }
  void BeaconChanged(const std::string& text, const std::string& rxTime) override {
    beacons.emplace_back(text, rxTime);
  }
  void RecordingFailed(std::error_code error) override { failures.push_back(error); }

  std::vector<std::pair<RecordListKind, int>> records;
  std::vector<std::pair<std::string, std::string>> beacons;
  std::vector<std::error_code> failures;
};

// What a TNC sends for the frames of a few simulated ticks: each frame
// FEND, escaped bytes, FEND, with no timestamp frames.
Bytes TncStream(int ticks, std::vector<Bytes>* frames = nullptr) {
  // The unframed frame bytes also go into `frames` when the caller passes a vector; with the
  // default null they are only framed into the stream.
  gen::PassSimulator pass(7);
  Bytes stream;
  for (int t = 0; t < ticks; ++t) {
    for (const gen::ReceivedFrame& frame : pass.NextTick()) {
      const Bytes framed = Kiss(frame.bytes);
      stream.insert(stream.end(), framed.begin(), framed.end());
      if (frames != nullptr) frames->push_back(frame.bytes);
    }
  }
  return stream;
}

// Exports the whole state as JSON lines with empty options; tests take two states with equal
// exports as holding the same records.
std::string Jsonl(const TelemetryState& state) {
  std::ostringstream out;
  WriteJsonLines(state, {}, out);
  return out.str();
}

// The records a capture file gives when it is opened.
std::string JsonlOfCapture(const std::string& path) {
  TelemetryState state;
  RegionalForms forms;
  FrameDecoder ctx(state, forms);
  EXPECT_TRUE(ReadKissFile(path, ctx).read);
  return Jsonl(state);
}

// Tests share `state`, `ctx` and `forms` from LoadFixture; the session decodes into that state.
// Record must run before Receive for any bytes to reach the file.
class LiveSessionTest : public LoadFixture {
 protected:
  void Record(const std::string& path) {
    std::error_code error;
    // The fixture owns the recording and the session holds only a pointer to it; tests reset it
    // after their last Receive, which closes the file before it is read back.
    recording = LiveRecording::Open(path, error);
    ASSERT_TRUE(recording) << error.message();
    session.SetRecording(recording.get());
  }
  // Defaults to kMorning, so every frame is stamped "2026-05-01 06:00:00" unless a test passes a
  // later arrival.
  void Receive(const Bytes& bytes, Clock::time_point at = kMorning) { session.Receive(bytes, at); }

  TempFolder folder;
  Events events;
  LiveSession session{ctx, events};
  std::unique_ptr<LiveRecording> recording;
};

// Milliseconds are cut off, not rounded: kMorning plus 61999 ms is 61.999 s later and prints as
// 06:01:01, not 06:01:02.
TEST(UtcStampText, WritesTheCaptureForm) {
  EXPECT_EQ(UtcStampText(Clock::from_time_t(0)), "1970-01-01 00:00:00");
  EXPECT_EQ(UtcStampText(kMorning + std::chrono::milliseconds(61999)), "2026-05-01 06:01:01");
  EXPECT_EQ(UtcStampText(Clock::from_time_t(1459692309)), "2016-04-03 14:05:09");
}

TEST_F(LiveSessionTest, RecordingOpenedLaterGivesTheSameRecords) {
  Record(folder.File("pass.kss"));
  const Bytes stream = TncStream(30);
  Receive(stream);
  // Closes the file so all of its bytes are on disk before JsonlOfCapture opens it.
  recording.reset();
  ASSERT_GT(state.SensorCount, 20);
  ASSERT_GT(state.PowerCountValue(), 10);
  EXPECT_FALSE(state.BeaconText.empty());
  EXPECT_EQ(state.SensorRecs.at(1).RxTime, "2026-05-01 06:00:00");
  EXPECT_EQ(JsonlOfCapture(folder.File("pass.kss")), Jsonl(state));
  EXPECT_TRUE(events.failures.empty());
}

TEST_F(LiveSessionTest, FramesSplitAtEveryByteGiveTheSameRecords) {
  const Bytes stream = TncStream(6);
  Receive(stream);
  const std::string whole = Jsonl(state);
  const FileSummary wholeCounts = session.summary();
  ASSERT_GT(state.SensorCount, 3);

  // Cuts run from 1 to size-1, so both reads carry at least one byte; each cut gets a fresh state,
  // decoder and session, so nothing carries over from the previous cut.
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    TelemetryState pieces;
    FrameDecoder piecesCtx(pieces, forms);
    Events piecesEvents;
    LiveSession split(piecesCtx, piecesEvents);
    split.Receive(std::span(stream).first(cut), kMorning);
    split.Receive(std::span(stream).subspan(cut), kMorning);
    ASSERT_EQ(Jsonl(pieces), whole) << "cut after byte " << cut;
    // Equal frame counts show that a cut neither loses a frame nor counts one twice.
    ASSERT_EQ(split.FramesReceived(), session.FramesReceived()) << "cut after byte " << cut;
  }
  TelemetryState bytewise;
  FrameDecoder bytewiseCtx(bytewise, forms);
  Events bytewiseEvents;
  LiveSession single(bytewiseCtx, bytewiseEvents);
  // One byte per call, so every KISS state of the session's reader is crossed between two reads.
  for (uint8_t byte : stream) single.Receive(std::span(&byte, 1), kMorning);
  EXPECT_EQ(Jsonl(bytewise), whole);
  EXPECT_EQ(single.summary().frames.sensor, wholeCounts.frames.sensor);
  // The same stored-record events in the same order, not just the same final records.
  EXPECT_EQ(bytewiseEvents.records, events.records);
}

TEST_F(LiveSessionTest, EscapeSplitAcrossReadsIsUndone) {
  Bytes frame = SensorFrame();
  // Both bytes of the little-endian value are KISS special bytes, so each one is escaped inside
  // the framed data.
  Put(frame, 24, kiss::kFend);  // Gyro X low byte
  Put(frame, 25, kiss::kFesc);  // and high byte: raw 0xDBC0
  const Bytes framed = Kiss(frame);
  // The search starts after the opening FEND; the first FESC it finds escapes the data's FEND.
  const auto escape = std::find(framed.begin() + 1, framed.end(), kiss::kFesc);
  // The first read ends on the FESC and the second begins with TFEND; for example, an FESC at
  // index 30 gives a cut of 31, and framed[31] is the TFEND.
  const size_t cut = static_cast<size_t>(escape - framed.begin()) + 1;  // between FESC and TFEND
  ASSERT_EQ(framed[cut], kiss::kTfend);
  Record(folder.File("escape.kss"));
  Receive(Bytes(framed.begin(), framed.begin() + static_cast<long>(cut)));
  Receive(Bytes(framed.begin() + static_cast<long>(cut), framed.end()));
  ASSERT_EQ(state.SensorCount, 1);
  // The raw value is negative as an int16, and the check follows the sign through the scale
  // factor.
  EXPECT_DOUBLE_EQ(state.SensorRecs.at(1).Values[0], static_cast<int16_t>(0xDBC0) * 0.00875);
  recording.reset();
  EXPECT_EQ(JsonlOfCapture(folder.File("escape.kss")), Jsonl(state));
}

TEST_F(LiveSessionTest, FrameIsStampedWhenItsLastByteArrives) {
  const Bytes framed = Kiss(SensorFrame());
  Receive(Bytes(framed.begin(), framed.end() - 1), kMorning);
  // Only the closing FEND arrives 61 s later; the expected 06:01:01 shows that the stamp is taken
  // when the frame ends, not when its first byte comes.
  Receive(Bytes(framed.end() - 1, framed.end()), kMorning + std::chrono::seconds(61));
  ASSERT_EQ(state.SensorCount, 1);
  EXPECT_EQ(state.SensorRecs.at(1).RxTime, "2026-05-01 06:01:01");
}

TEST_F(LiveSessionTest, FrameCutByALostConnectionIsDropped) {
  const Bytes first = Kiss(SensorFrame({16, 4, 3, 1, 1, 1}));
  const Bytes second = Kiss(SensorFrame({16, 4, 3, 2, 2, 2}));
  const long half = static_cast<long>(first.size() / 2);
  Receive(Bytes(first.begin(), first.begin() + half));
  // The half frame read so far is dropped here, not joined to what the next connection brings.
  session.ConnectionLost();
  // The next connection starts mid-frame: its bytes up to the first FEND are
  // not the rest of the cut frame.
  Receive(Concat({Bytes(first.begin() + half, first.end()), second}));
  // The tail of the first frame, up to its closing FEND, is thrown away; only the second frame is
  // decoded, and its arguments give the OBC time checked next.
  ASSERT_EQ(state.SensorCount, 1);
  EXPECT_EQ(state.SensorRecs.at(1).ObcTime, "2016-04-03 02:02:02");
  EXPECT_EQ(session.FramesReceived(), 1);
}

// FEND followed by 0x00 opens a frame, and 4 MiB of 0x41 then follow with no FEND to end it.
TEST_F(LiveSessionTest, EndlessFrameKeepsMemoryAndRecordingBounded) {
  Record(folder.File("endless.kss"));
  Receive(Bytes{kiss::kFend, 0x00});
  const Bytes block(64 * 1024, 0x41);
  for (int i = 0; i < 64; ++i) Receive(block);  // 4 MiB without a FEND
  Receive(Concat({Bytes{kiss::kFend}, Kiss(SensorFrame())}));
  recording.reset();
  EXPECT_EQ(state.SensorCount, 1);
  // The overlong frame is counted once, as other.
  EXPECT_EQ(session.summary().frames.other, 1);
  // The recording stays below kMaxRawFrame plus a small margin, so the overlong frame was not
  // written out whole, yet reading the file back gives the same records.
  EXPECT_LT(std::filesystem::file_size(folder.File("endless.kss")), LiveSession::kMaxRawFrame + 200);
  EXPECT_EQ(JsonlOfCapture(folder.File("endless.kss")), Jsonl(state));
}

TEST_F(LiveSessionTest, CountsFramesAsForAFileAndTellsEachChange) {
  // With the power list full, the one power frame is decoded but counted as not stored.
  state.PowerCount = kRecordCapacity;  // a full power list
  // The same beacon text twice, then a different one: three beacon frames are counted but only two
  // changes are reported. The 40 zero bytes count as the one other frame.
  Receive(Concat({Kiss(BeaconFrame("KSTV1 ONE             ")), Kiss(BeaconFrame("KSTV1 ONE             ")),
                  Kiss(TimestampFrame("2020-01-01 00:00:00")), Kiss(SensorFrame({16, 0, 0, 0, 0, 0})),
                  Kiss(SensorFrame()), Kiss(PowerFrame()), Kiss(Bytes(40, 0)),
                  Kiss(BeaconFrame("KSTV1 TWO             "))}),
          kMorning);
  const FileSummary& s = session.summary();
  EXPECT_EQ(s.frames.timestamp, 1);
  EXPECT_EQ(s.frames.beacon, 3);
  EXPECT_EQ(s.frames.sensor, 2);
  EXPECT_EQ(s.frames.power, 1);
  EXPECT_EQ(s.frames.other, 1);
  EXPECT_EQ(s.notStoredSensor, 0);
  EXPECT_EQ(s.notStoredPower, 1);
  EXPECT_EQ(s.unsetClock, 1);
  const std::vector<std::pair<RecordListKind, int>> stored{{RecordListKind::Sensor, 1}, {RecordListKind::Sensor, 2}};
  EXPECT_EQ(events.records, stored);
  // A TNC's own command-9 frame does not change the receive time the session
  // gives: every frame is stamped with its arrival.
  EXPECT_EQ(state.SensorRecs.at(1).RxTime, "2026-05-01 06:00:00");
  ASSERT_EQ(events.beacons.size(), 2u);
  // The first change carries the arrival time of its frame.
  EXPECT_EQ(events.beacons[0], std::make_pair(std::string("KSTV1 ONE             "), std::string("2026-05-01 06:00:00")));
  EXPECT_EQ(events.beacons[1].first, "KSTV1 TWO             ");
}

// How an earlier recording may end, and what a reader makes of the frame
// appended after it: it must carry the live receive time.
struct ExistingTail {
  const char* name;
  Bytes bytes;
  bool closingFendAdded;
};

class AppendToExistingCapture : public LiveSessionTest, public ::testing::WithParamInterface<ExistingTail> {};

TEST_P(AppendToExistingCapture, KeepsEveryByteAndReadsTheNewFrameWithItsTime) {
  const std::string path = folder.File("old.kss");
  // The old file starts with a timestamp frame carrying an older time; the reread RxTime checks
  // that this time does not reach the appended frame.
  const Bytes old = Concat({Kiss(TimestampFrame("2001-01-01 00:00:00")), Kiss(PowerFrame()), GetParam().bytes});
  WriteBytes(path, std::string(old.begin(), old.end()));
  Record(path);
  Receive(Kiss(SensorFrame()));
  recording.reset();
  const std::string after = ReadBytes(path);
  ASSERT_GE(after.size(), old.size());
  EXPECT_EQ(after.substr(0, old.size()), std::string(old.begin(), old.end()));
  // Two FENDs in a row at the join mean a closing FEND was added in front of the new data.
  EXPECT_EQ(after[old.size()] == '\xC0' && after[old.size() + 1] == '\xC0', GetParam().closingFendAdded);

  TelemetryState reread;
  FrameDecoder rereadCtx(reread, forms);
  ASSERT_TRUE(ReadKissFile(path, rereadCtx).read);
  ASSERT_EQ(reread.SensorCount, 1);
  EXPECT_EQ(reread.SensorRecs.at(1).RxTime, "2026-05-01 06:00:00");
}

// CleanEnd stops after a whole frame; the other tails leave a reader inside a frame or holding
// stray bytes, which only a FEND ends.
INSTANTIATE_TEST_SUITE_P(
    Tails, AppendToExistingCapture,
    ::testing::Values(ExistingTail{"CleanEnd", {}, false},
                      ExistingTail{"CutMidFrame", {kiss::kFend, 0x00, 0x41, 0x42}, true},
                      ExistingTail{"OpeningFendLast", {kiss::kFend}, true},
                      ExistingTail{"StrayBytes", {0x41, 0x42}, true}),
    [](const ::testing::TestParamInfo<ExistingTail>& info) { return std::string(info.param.name); });

TEST_F(LiveSessionTest, RecordingRefusesWhatIsNotARegularFile) {
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::error_code error;
  EXPECT_FALSE(LiveRecording::Open(fifo, error));  // no reader: must not block
  EXPECT_EQ(error.message(), "not a regular file");
  // folder.File("") names the folder itself, and a file under a folder that does not exist gives
  // no_such_file_or_directory.
  EXPECT_FALSE(LiveRecording::Open(folder.File(""), error));
  EXPECT_EQ(error, std::errc::is_a_directory);
  EXPECT_FALSE(LiveRecording::Open(folder.File("missing/r.kss"), error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST_F(LiveSessionTest, FailedRecordingWriteIsToldOnceAndDecodingGoesOn) {
  // The recording opens before the size limit is lowered, so opening is not what fails.
  Record(folder.File("small.kss"));
  // The file size limit makes the second frame's write fail part-way.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // 200 bytes lets the first frame through, and the second frame's write crosses the limit.
  small.rlim_cur = 200;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Receive(Concat({Kiss(SensorFrame()), Kiss(SensorFrame()), Kiss(SensorFrame())}));
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  // All three frames are still decoded, and the failure is reported once even though the third
  // frame could not be written either.
  EXPECT_EQ(state.SensorCount, 3);
  ASSERT_EQ(events.failures.size(), 1u);
  EXPECT_EQ(events.failures[0], std::errc::file_too_large);
  EXPECT_TRUE(recording->failed());
}

}  // namespace
}  // namespace kestavon::test
