#include "capture/kiss_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "capture/regular_file.h"
#include "support/frames.h"
#include "support/load_fixture.h"
#include "support/temp_folder.h"

namespace kestavon {
namespace {

using test::Bytes;
using test::Concat;
using test::Kiss;

constexpr uint8_t FEND = 0xC0;
const std::string kStamp = "2016-04-03 14:05:10";

class KissReaderTest : public test::LoadFixture {
 protected:
  void Read(const Bytes& stream, size_t chunk = 0) {
    KissStreamReader reader(ctx);
    if (chunk == 0) chunk = stream.size() + 1;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      reader.Feed(std::span(stream).subspan(at, std::min(chunk, stream.size() - at)));
    }
    reader.Finish();
  }
};

TEST_F(KissReaderTest, SensorFrameAfterTimestampCarriesItsReceiveTime) {
  Read(Concat({Kiss(test::TimestampFrame(kStamp)), Kiss(test::SensorFrame())}));
  EXPECT_EQ(state.FrameLen, 117);
  ASSERT_EQ(state.SensorCount, 1);
  EXPECT_EQ(state.SensorRecs.at(1).RxTime, kStamp);
  EXPECT_EQ(state.RxStamp, kStamp);
}

TEST_F(KissReaderTest, UnescapesInOnePass) {
  struct Case {
    Bytes stream;
    Bytes frame;
  };
  const std::vector<Case> cases = {
      {{FEND, 0x00, 0xDB, 0xDC, 0xDB, 0xDD, 0x41, FEND}, {0x00, 0xC0, 0xDB, 0x41}},
      {{FEND, 0x00, 0xDB, 0xDD, 0xDC, FEND}, {0x00, 0xDB, 0xDC}},  // written bytes are not looked at again
      {{FEND, 0x00, 0xDB, 0x41, FEND}, {0x00, 0xDB, 0x41}},
      {{FEND, 0x00, 0xDB, 0xDB, 0xDC, FEND}, {0x00, 0xDB, 0xC0}},  // a lone FESC before a pair
      {{FEND, 0x00, 0x41, 0xDB, FEND}, {0x00, 0x41, 0xDB}},        // a FESC at the end stays
      {{FEND, 0x00, 0x41, 0xDB}, {0x00, 0x41, 0xDB}},              // ... also at the end of the file
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{0}}) {
      TelemetryState fresh;
      state = fresh;
      Read(c.stream, chunk);
      EXPECT_EQ(state.FrameLen, static_cast<int16_t>(c.frame.size()));
      EXPECT_EQ(Buf(1, static_cast<int>(c.frame.size())), c.frame);
    }
  }
}

TEST_F(KissReaderTest, FramingFollowsTheLeadByte) {
  const Bytes a = test::SensorFrame({16, 1, 1, 1, 1, 1});
  const Bytes b = test::SensorFrame({16, 2, 2, 2, 2, 2});
  const Bytes ka = Kiss(a);
  const Bytes kb = Kiss(b);
  const Bytes aThenSharedB = Concat({ka, Bytes(kb.begin() + 1, kb.end())});
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<int> months;  // month byte of each sensor record made
  };
  const std::vector<Case> cases = {
      {"two frames", Concat({ka, kb}), {1, 2}},
      {"shared FEND skips the second", aThenSharedB, {1}},
      {"noise before a frame skips that frame", Concat({Bytes{0x01, 0x02}, ka, kb}), {2}},
      {"empty frame, then a frame that lost its FEND", Concat({Bytes{FEND, FEND}, Bytes(ka.begin() + 1, ka.end())}), {}},
      {"no closing FEND at the end", Concat({ka, Bytes(kb.begin(), kb.end() - 1)}), {1, 2}},
      {"FEND FEND alone", Bytes{FEND, FEND}, {}},
      {"empty file", Bytes{}, {}},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{64}, size_t{0}}) {
      TelemetryState fresh;
      state = fresh;
      Read(c.stream, chunk);
      std::vector<int> months;
      for (int n = 1; n <= state.SensorCount; ++n) {
        months.push_back(std::stoi(state.SensorRecs.at(n).ObcTime.str().substr(5, 2)));
      }
      EXPECT_EQ(months, c.months) << c.name << ", chunk " << chunk;
    }
  }
}

TEST_F(KissReaderTest, EveryExaminedFrameCountsOnce) {
  const Bytes sensor = Kiss(test::SensorFrame());
  Bytes shortFrame(50, 0x00);
  const Bytes stream = Concat({
      Kiss(test::TimestampFrame(kStamp)),
      sensor, sensor,                                      // the second meets the full list
      Kiss(test::SensorFrame({16, 13, 1, 0, 0, 0})),       // month 13: skipped by the full list too
      Kiss(test::PowerFrame()),
      Kiss(test::BeaconFrame("B")),
      Kiss(shortFrame),
      Bytes{FEND, FEND},                                   // empty: not a frame
      Bytes{0x01}, sensor,                                 // skipped with the noise: not examined
  });
  state.SensorCount = kRecordCapacity - 1;
  KissStreamReader reader(ctx);
  reader.Feed(stream);
  reader.Finish();
  const FileSummary& counts = reader.Counts();
  EXPECT_EQ(counts.frames, (FrameCounts{.timestamp = 1, .beacon = 1, .sensor = 3, .power = 1, .other = 1}));
  EXPECT_EQ(counts.notStoredSensor, 2);
  EXPECT_EQ(counts.notStoredPower, 0);
  EXPECT_EQ(counts.unsetClock, 0);

  // A clock that is no date makes a stored record without on-board time.
  KissStreamReader second(ctx);
  state = TelemetryState{};
  const Bytes badClock = Kiss(test::SensorFrame({16, 13, 1, 0, 0, 0}));
  second.Feed(badClock);
  second.Finish();
  EXPECT_EQ(second.Counts().unsetClock, 1);
  EXPECT_EQ(second.Counts().frames.sensor, 1);
  EXPECT_EQ(state.SensorCount, 1);
}

TEST_F(KissReaderTest, LongFramesAreStoredUpTo512BytesAndMakeNoRecord) {
  Bytes frame(600, 0x5A);
  frame[0] = 0x00;
  Read(Kiss(frame));
  EXPECT_EQ(state.FrameLen, 600);
  EXPECT_EQ(state.FrameBuf[512], 0x5A);
  EXPECT_EQ(state.SensorCount, 0);

  Bytes huge(70000, 0x01);  // longer than a 16-bit length
  huge[0] = 0x00;
  Read(Kiss(huge));
  EXPECT_EQ(state.FrameLen, 32767);
  EXPECT_EQ(state.SensorCount, 0);
  EXPECT_FALSE(state.PowerCount.has_value());
}

TEST_F(KissReaderTest, TimestampFramesAreTakenByTheirCommandByte) {
  // A 117-byte frame with command 9 is a timestamp, not a sensor frame.
  Bytes frame = test::SensorFrame();
  frame[0] = 9;
  for (int i = 0; i < 19; ++i) frame[static_cast<size_t>(1 + i)] = static_cast<uint8_t>('A' + i);
  Read(Kiss(frame));
  EXPECT_EQ(state.RxStamp, "ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(state.SensorCount, 0);

  // A short one takes the rest of its 19 characters from the buffer.
  Read(Kiss(test::TimestampFrame("123456789")));
  EXPECT_EQ(state.RxStamp, "123456789JKLMNOPQRS");
}

TEST_F(KissReaderTest, SplittingTheStreamAnywhereGivesTheSameRecords) {
  Bytes power = test::PowerFrame();
  test::PutBE(power, 23, static_cast<int16_t>(0xC0DB));  // bytes that need escaping
  Bytes sensor = test::SensorFrame();
  test::PutLE(sensor, 24, static_cast<int16_t>(0xDBC0));
  const Bytes stream = Concat({Bytes{0x33, 0xC0}, Kiss(test::TimestampFrame(kStamp)), Kiss(sensor), Kiss(power),
                               Kiss(test::BeaconFrame("HELLO FROM KESTAVON-1!")), Kiss(sensor), Kiss(power)});
  Read(stream);
  const TelemetryState whole = state;
  ASSERT_EQ(whole.SensorCount, 2);
  ASSERT_EQ(whole.PowerCount, 2);
  EXPECT_EQ(whole.PowerRecs.at(1).Values[0], static_cast<int16_t>(0xC0DB) * 2500.0 / 16384);
  for (size_t chunk : {size_t{1}, size_t{2}, size_t{5}, size_t{117}, size_t{1024}}) {
    state = TelemetryState{};
    Read(stream, chunk);
    EXPECT_EQ(state.SensorCount, whole.SensorCount);
    EXPECT_EQ(state.PowerCount, whole.PowerCount);
    EXPECT_EQ(state.BeaconText, whole.BeaconText);
    for (int n = 1; n <= 2; ++n) {
      EXPECT_EQ(state.SensorRecs.at(n).Values, whole.SensorRecs.at(n).Values);
      EXPECT_EQ(state.PowerRecs.at(n).Values, whole.PowerRecs.at(n).Values);
      EXPECT_EQ(state.PowerRecs.at(n).RxTime, kStamp);
    }
  }
}

class KissFileTest : public KissReaderTest {
 protected:
  std::filesystem::path Write(const std::string& name, const Bytes& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_ = test::MakeTempFolder("kestavon-kiss-");
};

TEST_F(KissFileTest, ReceiveTimeCarriesAcrossFilesAndOpenFailuresChangeNothing) {
  const auto first = Write("a.kss", Kiss(test::TimestampFrame(kStamp)));
  const auto second = Write("b.kss", Kiss(test::SensorFrame()));
  EXPECT_TRUE(ReadKissFile(first, ctx).read);
  EXPECT_TRUE(ReadKissFile(second, ctx).read);
  ASSERT_EQ(state.SensorCount, 1);
  EXPECT_EQ(state.SensorRecs.at(1).RxTime, kStamp);

  const FileSummary missing = ReadKissFile((dir_ / "missing.kss").string(), ctx);
  EXPECT_FALSE(missing.read);
  EXPECT_EQ(missing.error, std::errc::no_such_file_or_directory);
  const FileSummary folder = ReadKissFile(dir_.string(), ctx);
  EXPECT_FALSE(folder.read);
  EXPECT_EQ(folder.error, InputError::NotRegularFile);
  EXPECT_EQ(state.SensorCount, 1);
}

TEST_F(KissFileTest, LargeFilesReportProgressThatCanEndTheRead) {
  // Frames that make no record fill a little more than two strides; one
  // sensor frame stands at the very end.
  Bytes filler(1000, 0x11);
  filler[0] = 0x00;
  const Bytes kissFiller = Kiss(filler);
  Bytes stream;
  while (stream.size() < 2 * kKissProgressStride + 1000) stream.insert(stream.end(), kissFiller.begin(), kissFiller.end());
  const Bytes sensor = Kiss(test::SensorFrame());
  stream.insert(stream.end(), sensor.begin(), sensor.end());
  const auto path = Write("large.kss", stream);

  const FileSummary whole = ReadKissFile(path.string(), ctx, window.Report());
  EXPECT_FALSE(whole.cancelled);
  EXPECT_EQ(window.eventPasses, 2);
  for (const LoadProgress& report : window.reports) {
    EXPECT_EQ(report.bytes, stream.size());
    EXPECT_EQ(report.line, -1);
  }
  EXPECT_GE(window.reports[0].bytesDone, kKissProgressStride);
  EXPECT_GT(window.reports[1].bytesDone, window.reports[0].bytesDone);
  EXPECT_EQ(state.SensorCount, 1);

  window = test::RecordingLoad{};
  window.cancelAtPass = 1;
  const FileSummary cut = ReadKissFile(path.string(), ctx, window.Report());
  EXPECT_TRUE(cut.cancelled);
  EXPECT_TRUE(cut.read);
  EXPECT_EQ(window.eventPasses, 1);
  EXPECT_EQ(state.SensorCount, 1);  // nothing after the pass was decoded

  window = test::RecordingLoad{};
  EXPECT_TRUE(ReadKissFile(Write("small.kss", sensor).string(), ctx, window.Report()).read);
  EXPECT_EQ(window.eventPasses, 0);  // a small capture is read without a pass
}

// The framing as the reader's header describes it, one byte at a time and
// nothing else: what a capture must leave in FrameBuf, FrameLen, RxStamp and
// BeaconText, and the receive time of every record the lists take.
struct ReferenceRead {
  std::array<uint8_t, kFrameBufSize + 1> frameBuf{};
  int16_t frameLen = 0;
  std::string rxStamp;
  std::string beaconText;
  std::vector<std::string> sensorRxTimes, powerRxTimes;
  long long timestampFrames = 0;

  void EndFrame(const Bytes& frame) {
    if (frame.empty()) return;
    for (size_t k = 1; k <= frame.size() && k <= kFrameBufSize; ++k) frameBuf[k] = frame[k - 1];
    frameLen = static_cast<int16_t>(std::min<size_t>(frame.size(), INT16_MAX));
    if (frameBuf[1] == kiss::kTimestampCommand) {
      rxStamp.assign(frameBuf.begin() + 2, frameBuf.begin() + 21);
      ++timestampFrames;
    } else if (frameLen == kBeaconFrameLen) {
      beaconText.assign(frameBuf.begin() + 18, frameBuf.begin() + kBeaconFrameLen + 1);
    } else if (frameLen == kSensorFrameLen && sensorRxTimes.size() < kRecordCapacity) {
      sensorRxTimes.push_back(rxStamp);
    } else if (frameLen == kPowerFrameLen && powerRxTimes.size() < kRecordCapacity) {
      powerRxTimes.push_back(rxStamp);
    }
  }

  explicit ReferenceRead(const Bytes& stream) {
    enum { WaitLead, Skip, Collect } at = WaitLead;
    Bytes frame;
    bool escape = false;
    for (const uint8_t byte : stream) {
      if (at == WaitLead) {
        at = byte == FEND ? Collect : Skip;
        frame.clear();
        escape = false;
      } else if (at == Skip) {
        if (byte == FEND) at = WaitLead;
      } else if (escape && (byte == 0xDC || byte == 0xDD)) {
        frame.push_back(byte == 0xDC ? 0xC0 : 0xDB);
        escape = false;
      } else {
        if (escape) frame.push_back(0xDB);
        escape = byte == 0xDB;
        if (byte == FEND) {
          EndFrame(frame);
          at = WaitLead;
        } else if (!escape) {
          frame.push_back(byte);
        }
      }
    }
    if (at == Collect) {
      if (escape) frame.push_back(0xDB);
      EndFrame(frame);
    }
  }
};

// Once both lists are full only a beacon's positions are kept. Emptied again
// (Clear records), the lists take whole frames at once; a frame that began
// while they were full is not stored from a buffer that is half another
// frame's, whether it ends with the same reader or not.
TEST_F(KissReaderTest, ClearedListsTakeWholeFramesAgain) {
  Bytes sensor = test::SensorFrame();
  for (int k = 24; k <= kSensorFrameLen; ++k) test::Put(sensor, k, static_cast<uint8_t>(k * 7));
  TelemetryState fresh;
    kestavon::FrameDecoder freshCtx(fresh, forms);
  KissStreamReader freshReader(freshCtx);
  const Bytes framed = Kiss(sensor);
  freshReader.Feed(framed);
  ASSERT_EQ(fresh.SensorCount, 1);
  const TlmRecord& wanted = fresh.SensorRecs.at(1);
  ASSERT_TRUE(std::any_of(wanted.Values.begin(), wanted.Values.end(), [](double v) { return v != 0; }));

  state.SensorCount = kRecordCapacity;
  state.PowerCount = kRecordCapacity;
  KissStreamReader reader(ctx);
  const Bytes zeros = Kiss(test::SensorFrame({0, 0, 0, 0, 0, 0}));
  reader.Feed(zeros);        // met the full lists, only counted
  reader.Feed(std::span(framed).first(framed.size() / 2));  // begins while they are full...
  ClearTelemetry(state);
  EXPECT_EQ(state.SensorCount, 0);
  EXPECT_FALSE(state.PowerCount.has_value());
  EXPECT_TRUE(std::all_of(state.FrameBuf.begin(), state.FrameBuf.end(), [](uint8_t b) { return b == 0; }));
  reader.Feed(std::span(framed).subspan(framed.size() / 2));  // ...ends after
  EXPECT_EQ(state.SensorCount, 0);
  EXPECT_EQ(reader.Counts().notStoredSensor, 2);

  for (const bool sameReader : {true, false}) {
    KissStreamReader next(ctx);
    KissStreamReader& use = sameReader ? reader : next;
    use.Feed(framed);
    const int n = sameReader ? 1 : 2;
    ASSERT_EQ(state.SensorCount, n);
    EXPECT_EQ(Buf(1, kSensorFrameLen), sensor);
    EXPECT_EQ(state.SensorRecs.at(n).Values, wanted.Values) << "same reader " << sameReader;
  }
}

// A large capture is read ahead on a second thread, in blocks that come
// with the map of their FEND and FESC bytes. Whatever the framing (escapes,
// lone FESCs, stray bytes, long frames, short timestamps that take the rest
// of their text from the buffer, full lists), reading the file, and feeding
// its bytes in odd pieces, leave what the plain byte-by-byte framing leaves
// in every place that is still read.
TEST_F(KissFileTest, LargeCapturesLeaveWhatThePlainFramingLeaves) {
  std::mt19937 random(11);
  const auto roll = [&random](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  Bytes stream;
  const auto add = [&stream](const Bytes& bytes) { stream.insert(stream.end(), bytes.begin(), bytes.end()); };
  while (stream.size() < 4'500'000) {
    const int kind = roll(100);
    Bytes frame;
    if (kind < 30) {
      frame = test::SensorFrame({static_cast<uint8_t>(roll(30)), 4, 3, 14, 5, static_cast<uint8_t>(roll(60))});
    } else if (kind < 60) {
      frame = test::PowerFrame();
    } else if (kind < 85) {
      frame = test::TimestampFrame(kind < 83 ? "2016-04-03 14:05:1" + std::to_string(roll(10)) : "12345");
    } else if (kind < 88) {
      frame = test::BeaconFrame("KESTAVON-1 BEACON " + std::to_string(1000 + roll(9000)));
    } else if (kind < 90) {
      frame = Bytes(static_cast<size_t>(513 + roll(200)), 0x21);
    } else {
      frame = Bytes(static_cast<size_t>(1 + roll(90)), 0x00);
    }
    // Payload bytes at random, FEND and FESC among them; the command byte
    // and the timestamp text stay.
    const size_t from = frame[0] == kiss::kTimestampCommand ? frame.size() : 24;
    for (size_t i = from; i < frame.size(); ++i) {
      if (roll(4) == 0) frame[i] = static_cast<uint8_t>(roll(4) == 0 ? 0xC0 + roll(2) * 0x1B : roll(256));
    }
    const int framing = roll(50);
    if (framing == 0) {
      add({0x33, 0x44, FEND});  // stray bytes before a frame
    } else if (framing == 1) {
      add({FEND});  // a frame that shares the FEND before it
    }
    Bytes framed = Kiss(frame);
    if (framing == 2) framed.insert(framed.end() - 1, 0xDB);  // a lone FESC before the closing FEND
    add(framed);
  }
  const auto path = Write("ahead.kss", stream);
  const ReferenceRead expected(stream);
  ASSERT_EQ(expected.sensorRxTimes.size(), static_cast<size_t>(kRecordCapacity));  // the lists fill on the way
  ASSERT_EQ(expected.powerRxTimes.size(), static_cast<size_t>(kRecordCapacity));

  const auto check = [&expected](const TelemetryState& got, long long timestampFrames, const char* how) {
    EXPECT_EQ(timestampFrames, expected.timestampFrames) << how;
    // With both lists full, a frame can only still be a beacon or a
    // timestamp: the positions past a beacon's are no longer kept.
    EXPECT_TRUE(std::equal(got.FrameBuf.begin(), got.FrameBuf.begin() + kBeaconFrameLen + 1, expected.frameBuf.begin()))
        << how;
    EXPECT_EQ(got.BeaconText, expected.beaconText) << how;
    EXPECT_EQ(got.FrameLen, expected.frameLen) << how;
    EXPECT_EQ(got.RxStamp, expected.rxStamp) << how;
    ASSERT_EQ(got.SensorCount, kRecordCapacity) << how;
    ASSERT_EQ(got.PowerCount, kRecordCapacity) << how;
    for (int n = 1; n <= kRecordCapacity; ++n) {
      ASSERT_EQ(got.SensorRecs.at(n).RxTime, expected.sensorRxTimes[static_cast<size_t>(n - 1)]) << how << n;
      ASSERT_EQ(got.PowerRecs.at(n).RxTime, expected.powerRxTimes[static_cast<size_t>(n - 1)]) << how << n;
    }
  };

  const FileSummary fromFile = ReadKissFile(path.string(), ctx);
  ASSERT_TRUE(fromFile.read);
  check(state, fromFile.frames.timestamp, "file");

  TelemetryState fed;
    kestavon::FrameDecoder fedCtx(fed, forms);
  KissStreamReader reader(fedCtx);
  for (size_t at = 0; at < stream.size(); at += 777) {
    reader.Feed(std::span(stream).subspan(at, std::min<size_t>(777, stream.size() - at)));
  }
  reader.Finish();
  check(fed, reader.Counts().frames.timestamp, "fed");
  EXPECT_EQ(fromFile.frames, reader.Counts().frames);
}

}  // namespace
}  // namespace kestavon
