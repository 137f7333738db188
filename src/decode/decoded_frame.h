// One frame as the decoder took it, handed to every listener as a value: its
// kind and bytes, its receive time read once, the on-board clock and the
// channel values the decoder made, the beacon text, and where its record
// went. Everything in it views the decoder's storage and is valid only during
// the FrameDecoded call that hands it on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "decode/channel_table.h"
#include "decode/date_time.h"

namespace kestavon {

// What DecodeFrame made of a frame, so that the readers can tell the user
// what was dropped.
enum class FrameUse {
  Ignored,             // a length that is no frame kind
  Beacon,              // BeaconText replaced
  Stored,              // a record appended
  StoredWithoutClock,  // a sensor record started, but its clock was no valid date and time
  NotStored,           // a sensor or power frame that met a full list
};

// The kind of a frame, told by its length.
enum class FrameType { Other, Beacon, Sensor, Power };

struct DecodedFrame {
  FrameType type = FrameType::Other;
  FrameUse use = FrameUse::Ignored;
  // For a sensor or power frame, the list it was for (Sensor for any other
  // frame) and the index (from 1) of the record it made there, 0 for none.
  RecordListKind list = RecordListKind::Sensor;
  int32_t index = 0;

  // From the KISS command byte on, as far as the decoder's buffer reaches.
  std::span<const uint8_t> bytes;
  // The receive time as received (Windows-1252 bytes; may be empty), and the
  // instant it names by the program's one rule (axis::ReceiveInstant).
  std::string_view rxText;
  std::optional<int64_t> rxSeconds;

  // A sensor frame's own clock, or for a power frame the clock of the latest
  // sensor frame before it, also of one a full list did not take; nothing
  // when there is none (a sensor frame whose clock is no valid date and time).
  std::optional<DateTime> clock;
  // The calibrated values, bit for bit what a record holds: 11 for a sensor
  // frame (zeros when its clock was invalid), 13 for a power frame; empty for
  // any other frame.
  std::span<const double> values;
  // A frame that made no record (a beacon, a frame of no kind, one a full
  // list did not take) is read for the four fields above only while a
  // listener that needs whole frames is attached: without one the bytes of
  // a frame a full list did not take may not all have been read, and such
  // frames and beacons are most of a large capture. They are then empty.
  // A beacon frame's text (Windows-1252 bytes, as BeaconText holds it).
  std::string_view beaconText;
  // The station that received the frame, when the capture names one per
  // frame (a SatNOGS file's observer); empty otherwise.
  std::string_view station;
};

}  // namespace kestavon
