/*
 * Builds the one-line summary of a file's frame counts: it always starts with the five kinds and
 * adds each further clause only when its count is above zero.
 */
#include "capture/file_counts_text.h"

namespace kestavon {

std::string FileCountsText(const FileSummary& file) {
  const FrameCounts& n = file.frames;
  std::string text = std::to_string(n.timestamp) + " timestamp, " + std::to_string(n.beacon) + " beacon, " +
                     std::to_string(n.sensor) + " sensor, " + std::to_string(n.power) + " power, " +
                     std::to_string(n.other) + " other frames";
  if (file.notStoredSensor > 0 || file.notStoredPower > 0) {
    text += "; not stored: " + std::to_string(file.notStoredSensor) + " sensor, " +
            std::to_string(file.notStoredPower) + " power";
  }
  if (file.unsetClock > 0) text += "; " + std::to_string(file.unsetClock) + " sensor records without on-board time";
  if (file.malformedLines > 0) {
    // One malformed line is written as "1 line", more as "2 lines"; the first such line's text
    // follows in parentheses.
    text += "; " + std::to_string(file.malformedLines) + (file.malformedLines == 1 ? " line" : " lines") +
            " not read as frames (" + file.firstMalformedLine + ")";
  }
  if (file.cutFrames > 0) text += "; " + std::to_string(file.cutFrames) + " frames cut off by the link, not decoded";
  return text;
}

}  // namespace kestavon
