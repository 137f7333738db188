// What one file of a batch gave: its frames by kind, and what the record
// lists could not take, so that nothing is dropped without the user being
// told.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "decode/frame_decoder.h"

namespace kestavon {

// Where the frames came from: a KISS capture, a server log, a TNC
// connection (a live run) or a frame file of the SatNOGS database.
enum class CaptureKind { Kiss, ServerLog, Tnc, Satnogs };

// The reader's name in summaries: "kiss", "log", "tnc" or "satnogs".
inline const char* ReaderName(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::Kiss: return "kiss";
    case CaptureKind::ServerLog: return "log";
    case CaptureKind::Tnc: return "tnc";
    case CaptureKind::Satnogs: return "satnogs";
  }
  return "kiss";
}

// Every non-empty KISS frame counts once: `timestamp` when its command byte is
// 9, else by FrameLen (39 beacon, 117 sensor, 169 power, anything else
// `other`); every server log line ended by a line feed counts once by its
// FrameLen (`timestamp` stays 0 for logs).
struct FrameCounts {
  long long timestamp = 0;
  long long beacon = 0;
  long long sensor = 0;
  long long power = 0;
  long long other = 0;

  bool operator==(const FrameCounts&) const = default;
};

struct FileSummary {
  std::string path;
  CaptureKind kind = CaptureKind::Kiss;
  bool read = true;        // false: the file could not be opened or read
  std::error_code error;   // why, when !read
  // The file was opened, but reading it failed part-way (a bad block): what
  // came before the failure was decoded, the rest of the file was not.
  bool failedPartWay = false;
  // Why, in the source's own words, when the system has no code for it (a
  // connection's failure as the network layer tells it); said instead of
  // `error` when set.
  std::string errorText;
  // The batch's progress callback said to stop while this file was read
  // (the user cancelled the load); the rest of it was not read.
  bool cancelled = false;
  // A server log whose text after its last line feed was not read: a log
  // still being written ends in a partial line.
  bool lastLineNotEnded = false;
  // Lines of a SatNOGS frame file that are no frame line, and the first of
  // them: "line 7: the frame is not hexadecimal".
  long long malformedLines = 0;
  std::string firstMalformedLine;
  FrameCounts frames;
  long long notStoredSensor = 0;  // sensor frames that met a full list
  long long notStoredPower = 0;   // power frames that met a full list
  long long unsetClock = 0;       // sensor records stored without an on-board time
  // A live run: frames a lost connection or a device that went away cut
  // before their end; counted, never decoded.
  long long cutFrames = 0;
};

// A file that could not be opened: nothing of it was read.
inline FileSummary UnopenedFile(const std::string& path, CaptureKind kind, std::error_code error) {
  FileSummary unread;
  unread.path = path;
  unread.kind = kind;
  unread.read = false;
  unread.error = error;
  return unread;
}

// A file read as far as it went: the reader's counts under the file's path,
// whether the user cancelled the reading, and a read error that cut it off
// part-way (a bad block), which makes the file one not read to its end.
inline FileSummary ReadFileSummary(FileSummary counts, const std::string& path, bool cancelled,
                                   std::error_code readError) {
  counts.path = path;
  counts.cancelled = counts.cancelled || cancelled;
  if (readError) {
    counts.read = false;
    counts.failedPartWay = true;
    counts.error = readError;
  }
  return counts;
}

// A file read to its end that gave no timestamp, beacon, sensor or power
// frame: random bytes, an empty capture, a text file read as a log. Its
// frames of other lengths, if any, are no telemetry.
inline bool NoTelemetryFound(const FileSummary& file) {
  const FrameCounts& f = file.frames;
  return file.read && !file.cancelled && f.timestamp == 0 && f.beacon == 0 && f.sensor == 0 && f.power == 0;
}

// What the user is told about such files, after the file's name.
inline constexpr const char* kNoTelemetryText = "no telemetry frames found";
inline constexpr const char* kLastLineNotEndedText = "last line not ended, not read";

inline std::string ErrorText(const FileSummary& file) {
  return file.errorText.empty() ? file.error.message() : file.errorText;
}

// Counts one frame that went to the decoder, by its FrameLen and what the
// decoder made of it.
inline void CountDecoded(FileSummary& summary, int16_t frameLen, FrameUse use) {
  switch (frameLen) {
    case kBeaconFrameLen: ++summary.frames.beacon; break;
    case kSensorFrameLen:
      ++summary.frames.sensor;
      if (use == FrameUse::NotStored) ++summary.notStoredSensor;
      if (use == FrameUse::StoredWithoutClock) ++summary.unsetClock;
      break;
    case kPowerFrameLen:
      ++summary.frames.power;
      if (use == FrameUse::NotStored) ++summary.notStoredPower;
      break;
    default: ++summary.frames.other; break;
  }
}

}  // namespace kestavon
