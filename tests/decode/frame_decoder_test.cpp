/*
 * Tests the frame decoder. Decode places a frame in FrameBuf from position 1 and sets FrameLen,
 * and TakeFrame chooses sensor, power or beacon handling by that length, leaving the state alone
 * for the other lengths tried. A sensor frame's clock is checked before its values are decoded. A
 * valid clock becomes LastObcTime, which later power frames take as their own time. Channel
 * conversions and field positions are checked against the channel table, listeners against what
 * each frame gave, and the field readers against the general converter BytesToNumber.
 */
#include "decode/frame_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <tuple>
#include <string>
#include <string_view>
#include <vector>

#include "decode/channel_table.h"
#include "decode/frame_fields.h"
#include "support/case_names.h"
#include "support/frames.h"
#include "support/load_fixture.h"
#include "support/reference_conversions.h"

namespace kestavon {
namespace {

using test::Bytes;
using test::BytesToNumber;
using test::GetInt16BE;
using test::GetInt16LE;

class DecoderTest : public test::LoadFixture {
 protected:
  // Places a frame in FrameBuf as a reader would and decodes it.
  void Decode(const Bytes& frame) {
    // Position 0 of FrameBuf is never written. The copy stops at kFrameBufSize, while FrameLen
    // keeps the frame's whole size as a reader would set it.
    for (size_t i = 0; i < frame.size() && i < kFrameBufSize; ++i) state.FrameBuf[i + 1] = frame[i];
    state.FrameLen = static_cast<int16_t>(frame.size());
    ctx.TakeFrame();
  }
};

TEST_F(DecoderTest, SensorFrameSetsClockAndCalibratedValues) {
  // The year byte counts from 2000, so 16 gives 2016; the other five bytes are month, day, hour,
  // minute and second.
  Bytes frame = test::SensorFrame({16, 4, 3, 14, 5, 9});
  test::Put(frame, 42, 0x90);
  // 0x90 then 0x01, read little endian, is 0x0190 = 400, and 400 / 16 = 25.0. FF FF is -1, times
  // 0.00875. Magn Z is 1370 / 1370 = 1.0 in slot 5.
  test::Put(frame, 43, 0x01);  // CPU Temp raw 400
  test::Put(frame, 24, 0xFF);
  test::Put(frame, 25, 0xFF);  // Gyro X raw -1
  test::PutLE(frame, 34, 1370);  // Magn Z
  state.RxStamp = "2016-04-03 14:05:10";
  Decode(frame);

  ASSERT_EQ(state.SensorCount, 1);
  const TlmRecord& record = state.SensorRecs.at(1);
  EXPECT_EQ(record.RxTime, "2016-04-03 14:05:10");
  EXPECT_EQ(record.ObcTime, "2016-04-03 14:05:09");
  EXPECT_EQ(state.LastObcTime, (DateTime{2016, 4, 3, 14, 5, 9}));
  EXPECT_EQ(record.Values[9], 25.0);
  EXPECT_EQ(record.Values[0], -0.00875);
  EXPECT_EQ(record.Values[5], 1.0);
  // A sensor frame fills only slots 0 to 10. The power count stays unset until a power frame
  // arrives.
  for (int slot = 11; slot < kChannelCount; ++slot) EXPECT_EQ(record.Values[static_cast<size_t>(slot)], 0.0);
  EXPECT_FALSE(state.PowerCount.has_value());
}

TEST_F(DecoderTest, SensorClockAtMidnightGivesTheDateAlone) {
  Decode(test::SensorFrame({16, 4, 3, 0, 0, 0}));
  // A clock of exactly midnight is written as the date without a time.
  EXPECT_EQ(state.SensorRecs.at(1).ObcTime, "2016-04-03");
}

struct ClockCase {
  const char* name;
  std::array<uint8_t, 6> clock;
  bool valid;
};

// PrintTo lets gtest show a case as its clock and expected validity instead of raw bytes.
void PrintTo(const ClockCase& c, std::ostream* out) {
  const auto& b = c.clock;
  *out << int{b[0]} << "/" << int{b[1]} << "/" << int{b[2]} << " " << int{b[3]} << ":" << int{b[4]} << ":"
       << int{b[5]} << (c.valid ? " valid" : " invalid");
}

class SensorClockTest : public DecoderTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(SensorClockTest, InvalidClockKeepsTheStartedRecordAndTheEarlierClock) {
  // A valid earlier frame sets LastObcTime, so the test can see whether an invalid clock leaves it
  // unchanged.
  Bytes earlier = test::SensorFrame({15, 1, 2, 3, 4, 5});
  Decode(earlier);
  Bytes frame = test::SensorFrame(GetParam().clock);
  test::PutLE(frame, 24, 800);
  state.RxStamp = "stamp";
  Decode(frame);

  ASSERT_EQ(state.SensorCount, 2);
  const TlmRecord& record = state.SensorRecs.at(2);
  EXPECT_EQ(record.RxTime, "stamp");
  // With a valid clock the values are decoded: raw 800 times 0.00875. An invalid clock still
  // starts record 2 with its receive time, but with no clock text and all values 0.
  if (GetParam().valid) {
    EXPECT_FALSE(record.ObcTime.empty());
    EXPECT_EQ(record.Values[0], 800 * 0.00875);
  } else {
    EXPECT_EQ(record.ObcTime, "");
    EXPECT_EQ(record.Values[0], 0.0);
    EXPECT_EQ(state.LastObcTime, (DateTime{2015, 1, 2, 3, 4, 5}));
    // A power frame now takes the clock of the sensor frame before.
    Decode(test::PowerFrame());
    EXPECT_EQ(state.PowerRecs.at(1).ObcTime, "2015-01-02 03:04:05");
  }
}

// With years counted from 2000, byte 16 is a leap year and 17 is not. Byte 100 gives 2100, a
// century year that is not leap, and 255 gives 2255, the highest year a byte holds.
INSTANTIATE_TEST_SUITE_P(
    Clocks, SensorClockTest,
    ::testing::Values(ClockCase{"month and day 0", {16, 0, 0, 14, 5, 9}, false},
                      ClockCase{"month 13", {16, 13, 1, 0, 0, 1}, false},
                      ClockCase{"April 31", {16, 4, 31, 0, 0, 1}, false},
                      ClockCase{"February 29 of a common year", {17, 2, 29, 0, 0, 1}, false},
                      ClockCase{"February 29 of a leap year", {16, 2, 29, 0, 0, 1}, true},
                      ClockCase{"February 29 of 2100", {100, 2, 29, 0, 0, 1}, false},
                      ClockCase{"hour 24", {16, 4, 3, 24, 0, 0}, false},
                      ClockCase{"minute 60", {16, 4, 3, 23, 60, 0}, false},
                      ClockCase{"second 60", {16, 4, 3, 23, 59, 60}, false},
                      ClockCase{"last second of 2255", {255, 12, 31, 23, 59, 59}, true}),
    test::CaseName());

TEST_F(DecoderTest, PowerFrameFieldsAreBigEndianAtTheirPositions) {
  Bytes frame = test::PowerFrame();
  // Power fields are big endian: 0x40 at byte 23, followed by a zero byte, is 0x4000 = 16384, and
  // 16384 * 2500 / 16384 = 2500.
  test::Put(frame, 23, 0x40);  // Abacus Curr raw 16384
  test::PutBE(frame, 54, 100);  // +X Curr
  test::PutBE(frame, 112, -10);  // Bat Temp
  test::PutBE(frame, 42, 0x7FFF);  // -X Curr
  Decode(frame);
  ASSERT_EQ(state.PowerCount, 1);
  const auto& v = state.PowerRecs.at(1).Values;
  EXPECT_EQ(v[0], 2500.0);
  EXPECT_EQ(v[3], 100 * -2.7153 + 2146.46466);
  EXPECT_EQ(v[12], -10 * -0.163 + 110.7);
  EXPECT_EQ(v[4], 32767 * -2.7153 + 2146.46466);
  EXPECT_EQ(v[8], 5366.1616);  // bytes 80, 81 zero
  for (int slot = 13; slot < kChannelCount; ++slot) EXPECT_EQ(v[static_cast<size_t>(slot)], 0.0);

  Bytes negative = test::PowerFrame();
  // 0xC0 makes 0xC000, which is -16384 as an int16_t and gives -2500. 0x80 makes -32768, the
  // lowest raw count.
  test::Put(negative, 23, 0xC0);
  Decode(negative);
  EXPECT_EQ(state.PowerRecs.at(2).Values[0], -2500.0);
  Bytes lowest = test::PowerFrame();
  test::Put(lowest, 23, 0x80);
  Decode(lowest);
  EXPECT_EQ(state.PowerRecs.at(3).Values[0], -32768.0 * 2500 / 16384);
}

TEST_F(DecoderTest, PowerFrameBeforeAnySensorClockHasMidnightAsTimeAlone) {
  // With no sensor clock yet, the power record's time is midnight, written as the time alone. The
  // count text reads "1" once the count is set.
  Decode(test::PowerFrame());
  EXPECT_EQ(state.PowerRecs.at(1).ObcTime, "00:00:00");
  EXPECT_EQ(state.PowerCountText(), "1");
}

// Every channel's calibration written out literally, evaluated left to right.
TEST(ChannelTableTest, ConversionsMatchTheCalibrationFormulasBitForBit) {
  // One formula per channel: channels 0 to 10 are sensor and 11 to 23 power. r * 2500 / 16384
  // multiplies before dividing, whereas r * (2500 / 16384) could round differently, and EXPECT_EQ
  // demands identical doubles. The raw counts include both int16_t ends.
  const std::array<std::function<double(double)>, kChannelCount> formulas = {
      [](double r) { return r * 0.00875; }, [](double r) { return r * 0.00875; },
      [](double r) { return r * 0.00875; }, [](double r) { return r / 1370; },
      [](double r) { return r / 1370; }, [](double r) { return r / 1370; },
      [](double r) { return r * 0.0039 * 9.8; }, [](double r) { return r * 0.0039 * 9.8; },
      [](double r) { return r * 0.0039 * 9.8; }, [](double r) { return r / 16; },
      [](double r) { return r / 16; }, [](double r) { return r * 2500 / 16384; },
      [](double r) { return r * 3300 / 4096; }, [](double r) { return r * -0.021668284 + 25.06218798; },
      [](double r) { return r * -2.7153 + 2146.46466; }, [](double r) { return r * -2.7153 + 2146.46466; },
      [](double r) { return r * -0.021668284 + 25.06218798; }, [](double r) { return r * -2.7153 + 2146.46466; },
      [](double r) { return r * -2.7153 + 2146.46466; }, [](double r) { return r * -6.788313 + 5366.1616; },
      [](double r) { return r * -6.788313 + 5366.1616; }, [](double r) { return r * -3.498714562 + 3180.861672; },
      [](double r) { return r * -0.01222499 + 10.36117893; }, [](double r) { return r * -0.163 + 110.7; }};
  for (int channel = 0; channel < kChannelCount; ++channel) {
    for (int raw : {-32768, -12345, -1, 1, 7, 1000, 32767}) {
      EXPECT_EQ(Channel(channel).Convert(static_cast<int16_t>(raw)), formulas[static_cast<size_t>(channel)](raw))
          << "channel " << channel << " raw " << raw;
    }
  }
}

TEST(ChannelTableTest, FieldPositionsSlotsAndCaptions) {
  struct Row {
    int channel;
    const char* caption;
    const char* unit;
    int frameByte;
    int slot;
  };
  // Sensor channels 0 to 10 take slots 0 to 10, and power channels 11 to 23 take slots 0 to 12. A
  // slot is therefore an index within its frame type's own list, not the channel number.
  for (const Row& row : {Row{0, "Gyro X", "d/s", 24, 0}, Row{10, "FGPA Temp", "C", 44, 10},
                         Row{11, "Abacus Curr", "mA", 23, 0}, Row{12, "Abacus Volt", "V", 25, 1},
                         Row{13, "Panel X Volt", "V", 40, 2}, Row{14, "+X Curr", "mA", 54, 3},
                         Row{15, "-X Curr", "mA", 42, 4}, Row{16, "Panel Y Volt", "V", 34, 5},
                         Row{17, "+Y Curr", "mA", 30, 6}, Row{18, "-Y Curr", "mA", 36, 7},
                         Row{19, "Bat Bus Curr", "mA", 80, 8}, Row{20, "5V Curr ", "mA", 82, 9},
                         Row{21, "Bat Curr", "mA", 96, 10}, Row{22, "Bat Volt", "V", 100, 11},
                         Row{23, "Bat Temp", "deg", 112, 12}}) {
    const ChannelInfo& info = Channel(row.channel);
    EXPECT_EQ(info.caption, row.caption);
    EXPECT_EQ(info.unit, row.unit);
    EXPECT_EQ(info.frameByte, row.frameByte);
    EXPECT_EQ(info.slot, row.slot);
  }
}

TEST_F(DecoderTest, BeaconFrameReplacesTheBeaconTextAndTellsTheWindow) {
  // Each beacon replaces BeaconText whole, keeping the byte 0xE4 as it is, and the window gets
  // both texts in order. No record list changes.
  Decode(test::BeaconFrame("ABCDEFGHIJKLMNOPQRSTUV"));
  Decode(test::BeaconFrame("Kestavon-1 \xE4 beacon 23"));
  EXPECT_EQ(state.BeaconText, "Kestavon-1 \xE4 beacon 23");
  EXPECT_EQ(window.beacons, (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRSTUV", state.BeaconText}));
  EXPECT_EQ(state.SensorCount, 0);
  EXPECT_FALSE(state.PowerCount.has_value());
}

TEST_F(DecoderTest, FramesOfOtherLengthsChangeNothing) {
  // 116 and 118 lie either side of the 117 bytes of a sensor frame; none of these lengths is
  // decoded.
  for (int length : {0, 1, 38, 40, 81, 116, 118, 168, 170, 512}) {
    Decode(Bytes(static_cast<size_t>(length), 0x11));
  }
  EXPECT_EQ(state.SensorCount, 0);
  EXPECT_FALSE(state.PowerCount.has_value());
  EXPECT_EQ(state.BeaconText, "");
  EXPECT_TRUE(window.beacons.empty());
}

TEST_F(DecoderTest, FullListsStoreNothingMoreAndKeepTheirCount) {
  Bytes sensor = test::SensorFrame({16, 1, 1, 1, 1, 1});
  // After kRecordCapacity stored frames the list is full. The extra frame is refused, and
  // LastObcTime keeps the clock of the last stored frame rather than the refused one.
  for (int i = 0; i < kRecordCapacity; ++i) Decode(sensor);
  Decode(test::SensorFrame({20, 6, 6, 6, 6, 6}));
  EXPECT_EQ(state.SensorCount, kRecordCapacity);
  EXPECT_EQ(state.LastObcTime, (DateTime{2016, 1, 1, 1, 1, 1}));
  // Three power frames beyond capacity leave the count at kRecordCapacity.
  for (int i = 0; i < kRecordCapacity + 3; ++i) Decode(test::PowerFrame());
  EXPECT_EQ(state.PowerCount, kRecordCapacity);
  EXPECT_EQ(state.PowerRecs.at(kRecordCapacity + 1).ObcTime, "");  // no such record
}

// Listeners learn from the decoder what each frame gave, without comparing
// counts before and after.
TEST_F(DecoderTest, TellsListenersWhichListAndIndexEachFrameGave) {
  Decode(test::SensorFrame());
  Decode(test::PowerFrame());
  Decode(test::SensorFrame({16, 13, 40, 0, 0, 0}));  // no valid date: started, without a clock
  Decode(test::BeaconFrame("ABCDEFGHIJKLMNOPQRSTUV"));
  Decode(Bytes(40, 0x11));
  Decode(test::PowerFrame());
  // Setting the count to capacity makes the last sensor frame NotStored.
  state.SensorCount = kRecordCapacity;
  Decode(test::SensorFrame());
  // Stored frames give their 1-based index in their own list. Beacon, ignored and refused frames
  // report the Sensor list with index 0.
  const std::vector<std::tuple<FrameUse, RecordListKind, int>> expected = {
      {FrameUse::Stored, RecordListKind::Sensor, 1},
      {FrameUse::Stored, RecordListKind::Power, 1},
      {FrameUse::StoredWithoutClock, RecordListKind::Sensor, 2},
      {FrameUse::Beacon, RecordListKind::Sensor, 0},
      {FrameUse::Ignored, RecordListKind::Sensor, 0},
      {FrameUse::Stored, RecordListKind::Power, 2},
      {FrameUse::NotStored, RecordListKind::Sensor, 0},
  };
  ASSERT_EQ(window.outcomes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(window.outcomes[i], expected[i]) << "frame " << i + 1;
}

// What a listener keeps of each frame it is told.
struct Told {
  FrameType type;
  FrameUse use;
  std::optional<int64_t> rx;
  std::optional<DateTime> clock;
  std::vector<double> values;
};

struct KeepingListener final : FrameListener {
  // NeedsWholeFrames returns the flag given here. The flag decides whether frames that made no
  // record still arrive with their instant, clock and values.
  explicit KeepingListener(bool wholeFrames) : whole(wholeFrames) {}
  void FrameDecoded(const DecodedFrame& f) override {
    told.push_back({f.type, f.use, f.rxSeconds, f.clock, {f.values.begin(), f.values.end()}});
  }
  bool NeedsWholeFrames() const override { return whole; }
  bool whole;
  std::vector<Told> told;
};

// The same frames told to a listener that needs whole frames and to one that
// reads only what was stored: the instant, clock and values as the decoder
// made them; for a frame that made no record, those only for the first (and
// its power frame's clock goes on past the full list).
TEST_F(DecoderTest, ListenersAreToldTheInstantClockAndValuesOfEachFrame) {
  // Each run builds its own forms and decoder on the given state and attaches the listener through
  // a ListeningTo object. decode copies the frame from FrameBuf[1] and sets the receive stamp as a
  // reader would.
  const auto decodeAll = [](bool whole, TelemetryState& state) {
    RegionalForms forms;
    FrameDecoder decoder(state, forms);
    KeepingListener listener(whole);
    const ListeningTo listening(decoder, &listener);
    const auto decode = [&](const std::string& rx, const Bytes& frame) {
      std::copy(frame.begin(), frame.end(), state.FrameBuf.begin() + 1);
      state.FrameLen = static_cast<int16_t>(frame.size());
      state.RxStamp = rx;
      decoder.TakeFrame();
    };
    Bytes sensor = test::SensorFrame({16, 4, 3, 14, 5, 9});
    test::PutLE(sensor, 24, -1);  // Gyro X raw -1
    Bytes later = test::SensorFrame({16, 4, 3, 14, 6, 0});
    test::PutLE(later, 24, 2);
    // The stamps mix a slash form, a "T" form and an empty one. The slash form gives the same
    // instant as ReceiveInstant of the dash form, as at(11) expects, and the empty stamp gives
    // none.
    decode("2026/05/01 06:00:11", sensor);
    decode("2026-05-01T06:00:12", test::BeaconFrame("ABC"));
    decode("", test::PowerFrame());
    decode("2026-05-01 06:00:13", test::SensorFrame({16, 13, 40, 0, 0, 0}));
    // Filling the sensor list makes the later sensor frame NotStored.
    state.SensorCount = kRecordCapacity;
    decode("2026-05-01 06:00:14", later);
    decode("2026-05-01 06:00:15", test::PowerFrame());
    return listener.told;
  };
  const std::optional<int64_t> at11 = axis::ReceiveInstant("2026-05-01 06:00:11");
  const DateTime first{2016, 4, 3, 14, 5, 9};
  const DateTime second{2016, 4, 3, 14, 6, 0};
  std::vector<double> firstValues(kSensorValueCount, 0.0);
  firstValues[0] = -0.00875;
  std::vector<double> secondValues(kSensorValueCount, 0.0);
  secondValues[0] = 2 * 0.00875;
  const std::vector<double> none;
  const std::vector<double> zeros(kSensorValueCount, 0.0);
  // at(s) is the instant of second s counted from at11, so at(14) is three seconds after it.
  const auto at = [&](int s) { return std::optional<int64_t>(*at11 + s - 11); };

  TelemetryState wholeState;
  const std::vector<Told> whole = decodeAll(true, wholeState);
  TelemetryState storedState;
  const std::vector<Told> stored = decodeAll(false, storedState);
  // Zero bytes calibrate to the power channels' offsets, as the record holds them.
  const std::vector<double> power(wholeState.PowerRecs.at(1).Values.begin(),
                                  wholeState.PowerRecs.at(1).Values.begin() + kPowerValueCount);
  ASSERT_EQ(whole.size(), 6u);
  ASSERT_EQ(stored.size(), 6u);
  for (const std::vector<Told>* told : {&whole, &stored}) {
    const bool w = told == &whole;
    // Only the whole-frames listener gets the beacon's instant and the refused sensor frame's
    // instant, clock and values. For that listener the last power frame's clock follows the
    // refused frame (second); for the records-only listener it stays at first.
    const std::vector<std::tuple<FrameType, FrameUse, std::optional<int64_t>, std::optional<DateTime>,
                                 std::vector<double>>>
        expected = {
            {FrameType::Sensor, FrameUse::Stored, at(11), first, firstValues},
            {FrameType::Beacon, FrameUse::Beacon, w ? at(12) : std::nullopt, std::nullopt, none},
            {FrameType::Power, FrameUse::Stored, std::nullopt, first, power},
            {FrameType::Sensor, FrameUse::StoredWithoutClock, at(13), std::nullopt, zeros},
            {FrameType::Sensor, FrameUse::NotStored, w ? at(14) : std::nullopt,
             w ? std::optional(second) : std::nullopt, w ? secondValues : none},
            {FrameType::Power, FrameUse::Stored, at(15), w ? second : first, power},
        };
    for (size_t i = 0; i < expected.size(); ++i) {
      const Told& t = (*told)[i];
      EXPECT_EQ(std::tuple(t.type, t.use, t.rx, t.clock, t.values), expected[i])
          << (w ? "whole frames, " : "records only, ") << "frame " << i + 1;
    }
  }
  // The record keeps the decoder's own clock, which stops with the full list.
  EXPECT_EQ(wholeState.PowerRecs.at(2).ObcTime, "2016-04-03 14:05:09");
}

TEST(BytesToNumberTest, AssemblesLittleEndianNumbersAndChecksBounds) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t start;
    int32_t end;
    bool unsignedFlag;
    double expected;
    int32_t endAfter;
    bool message;
  };
  // Positions are 1-based and inclusive, with the lowest byte at start. Bytes 01 02 FF make
  // 0xFF0201, signed because the top bit is set: 0xFF0201 - 0x1000000 = -65023, written as 0x0201
  // - 65536. Two hundred FF bytes come near 2^1600, beyond a double's 2^1024, so that case gives
  // 0.
  const std::vector<Case> cases = {
      {{0x00, 0x80}, 1, 2, false, -32768, 2, false},
      {{0x00, 0x80}, 1, 2, true, 32768, 2, false},
      {{0x00, 0x80}, 1, 0, false, -32768, 2, false},  // end below 1: the upper bound
      {{0xFF, 0x7F}, 1, 2, false, 32767, 2, false},
      {{0xFF}, 1, 1, false, 255, 1, false},  // a single byte is unsigned
      {{0x01, 0x02, 0xFF}, 1, 3, false, 0x0201 - 65536, 3, false},
      {{0x00, 0x80}, 3, 2, false, -1, 2, true},
      {{0x00, 0x80}, -1, 2, false, -1, 2, true},
      {{0x00, 0x80}, 0, 2, false, 0, 2, false},  // position 0 does not exist
      {{0x00, 0x80}, 1, 3, false, 0, 3, false},  // nor does position 3
      {std::vector<uint8_t>(200, 0xFF), 1, 200, true, 0, 200, false},  // too large for a double
  };
  for (const Case& c : cases) {
    std::vector<std::string> messages;
    int32_t start = c.start;
    int32_t end = c.end;
    EXPECT_EQ(BytesToNumber(c.bytes, start, end, c.unsignedFlag,
                            [&messages](std::string_view text) { messages.emplace_back(text); }),
              c.expected)
        << "start " << c.start << " end " << c.end;
    // end is passed by reference: an end below 1 comes back as the byte count, 2 here, and any
    // other end comes back unchanged. A start after end or below 0 gives -1 and one message, while
    // a range off the bytes gives 0 with no message.
    EXPECT_EQ(end, c.endAfter);
    EXPECT_EQ(messages.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(messages[0], "Start record can not be greater then End record...!");
    }
  }
}

TEST(FieldReaderTest, ReadsSignedSixteenBitFieldsInBothByteOrders) {
  TelemetryState state;
  // Read big endian, 0x12 then 0xF4 is 0x12F4; little endian it is 0xF412, which is negative as an
  // int16_t.
  state.FrameBuf[100] = 0x12;
  state.FrameBuf[101] = 0xF4;
  EXPECT_EQ(GetInt16BE(state, 100), static_cast<int16_t>(0x12F4));
  EXPECT_EQ(GetInt16LE(state, 100), static_cast<int16_t>(0xF412));
}

// The decoder reads every field directly; the general converter, asked for
// the same two bytes in the channel's order, must give the same raw count,
// and so the same value, for every pair and every channel.
TEST(FieldReaderTest, DecoderAgreesWithTheGeneralConverterForEveryPair) {
  int messages = 0;
  // The converter takes its bytes low byte first.
  const auto general = [&messages](uint8_t low, uint8_t high) {
    const std::array<uint8_t, 2> pair = {low, high};
    int32_t start = 1;
    int32_t end = 2;
    return BytesToNumber(pair, start, end, false, [&messages](std::string_view) { ++messages; });
  };
  // frameBuf copies FrameBuf's 1-based layout. Each channel's two bytes take all 65536 pairs, and
  // the decoded slot must equal the channel's conversion of the general converter's raw count.
  std::array<uint8_t, kFrameBufSize + 1> frameBuf{};
  std::array<double, kChannelCount> slots{};
  int mismatches = 0;
  for (const ChannelInfo& channel : ChannelTable()) {
    const auto at = static_cast<size_t>(channel.frameByte);
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        const auto a = static_cast<uint8_t>(first);
        const auto b = static_cast<uint8_t>(second);
        frameBuf[at] = a;
        frameBuf[at + 1] = b;
        FrameChannelValues(frameBuf, channel.list, slots);
        // A big-endian channel holds its high byte first, so that pair is handed to the converter
        // reversed.
        const double raw = channel.order == ByteOrder::BigEndian ? general(b, a) : general(a, b);
        if (slots[static_cast<size_t>(channel.slot)] != channel.Convert(static_cast<int16_t>(raw))) ++mismatches;
      }
    }
    // Zeroing the pair afterwards means each channel starts from an all-zero buffer.
    frameBuf[at] = 0;
    frameBuf[at + 1] = 0;
  }
  EXPECT_EQ(mismatches, 0);
  // Start 1 and end 2 over two bytes stay in range, so no message is expected.
  EXPECT_EQ(messages, 0);
}

}  // namespace
}  // namespace kestavon
