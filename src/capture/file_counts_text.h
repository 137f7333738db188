// What one file of a batch gave, in the words the user reads after the
// file's name: the window's list of files, the command line's line for each
// file and a live run's summary all say it with this one text.
#pragma once

#include <string>

#include "capture/file_summary.h"

namespace kestavon {

// "3 timestamp, 1 beacon, 2 sensor, 1 power, 0 other frames", then
// "; not stored: 5 sensor, 0 power" when a frame met a full record list and
// "; 7 sensor records without on-board time" when a sensor frame's clock was
// unset, and "; 2 lines not read as frames (line 7: no receive time)" for a
// SatNOGS frame file's lines that are no frame.
std::string FileCountsText(const FileSummary& file);

}  // namespace kestavon
