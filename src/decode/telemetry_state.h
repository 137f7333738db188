// The telemetry that one run of the program has decoded: the frame being
// decoded, its receive time, the latest beacon and on-board clock, and the two
// record lists. One instance lives as long as the application and is passed by
// reference; every file read appends to it, and only ClearTelemetry (the
// window's Clear records) takes it back to how it started.
//
// Texts (RxStamp, BeaconText, RxTime, ObcTime) hold one byte per character in
// Windows-1252, exactly as the capture delivered them; convert them only when
// they leave the program (window, JSON).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "date_time.h"
#include "receive_time.h"
#include "record_storage.h"
#include "record_text.h"

namespace kestavon {

inline constexpr int kFrameBufSize = 512;    // FrameBuf positions 1..512
inline constexpr int kRecordCapacity = 10000;  // records 1..10000 per list
inline constexpr int kChannelCount = 24;

// One decoded sensor or power frame. A record position never written holds two
// empty texts and 24 zero values.
struct TlmRecord {
  ReceiveTime RxTime;  // RxStamp when the frame was decoded, and the instant it names
  RecordText ObcTime;  // general date text of the on-board clock
  std::array<double, kChannelCount> Values{};
};

// A list of records indexed 1..kRecordCapacity. Every position reads as a
// record from the start: at(n) of a position never written is an empty
// record. Storage grows only as far as the highest position written, so a
// run that reads little touches little memory.
class RecordList {
 public:
  // Record n, 1..kRecordCapacity; any other n gives the empty record.
  const TlmRecord& at(int n) const {
    return (n >= 1 && static_cast<size_t>(n) < records_.size()) ? records_[static_cast<size_t>(n)] : empty_;
  }
  // Every position empty again, and the storage given back.
  void Clear() { decltype(records_)().swap(records_); }
  // Record n for writing, 0..kRecordCapacity (0 is never read); any other n
  // throws std::out_of_range.
  TlmRecord& slot(int n) {
    if (n < 0 || n > kRecordCapacity) throw std::out_of_range("record position");
    if (static_cast<size_t>(n) >= records_.size()) {
      // The whole list's storage is reserved once: growing by doubling would
      // copy every record and touch about twice the memory in fresh pages.
      // Pages of positions never written are not touched.
      if (records_.capacity() == 0) records_.reserve(kRecordCapacity + 1);
      records_.resize(static_cast<size_t>(n) + 1);
    }
    return records_[static_cast<size_t>(n)];
  }

 private:
  std::vector<TlmRecord, RecordStorageAllocator<TlmRecord>> records_;
  TlmRecord empty_;
};

struct TelemetryState {
  // FrameBuf(k) is FrameBuf[k]; index 0 is unused so positions match the
  // frame's own byte numbering (byte 1 = KISS command byte). Once both lists
  // are full, readers fill only the positions a frame can still be used for
  // (FrameBufInUse in frame_decoder.h).
  std::array<uint8_t, kFrameBufSize + 1> FrameBuf{};
  int16_t FrameLen = 0;
  std::string RxStamp;

  std::optional<DateTime> LastObcTime;
  std::string BeaconText;

  RecordList SensorRecs;
  RecordList PowerRecs;
  int32_t SensorCount = 0;
  // No value until the first power frame is decoded; shown then as "".
  std::optional<int32_t> PowerCount;

  int32_t PowerCountValue() const { return PowerCount.value_or(0); }
  std::string PowerCountText() const {
    return PowerCount ? std::to_string(*PowerCount) : std::string();
  }
};

// The state as at start-up: both lists empty, no beacon, no receive time,
// no on-board clock, a frame buffer of zeros. The object itself stays, so
// whatever holds a reference to it goes on with the empty state.
inline void ClearTelemetry(TelemetryState& s) {
  s.FrameBuf.fill(0);
  s.FrameLen = 0;
  s.RxStamp.clear();
  s.LastObcTime.reset();
  s.BeaconText.clear();
  s.SensorRecs.Clear();
  s.PowerRecs.Clear();
  s.SensorCount = 0;
  s.PowerCount.reset();
}

}  // namespace kestavon
