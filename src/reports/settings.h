// The settings file conf.ini in the program's folder: where snapshot images go
// and whether the snapshot button is shown.
//
// One entry a line; a line that is empty or starts with "#" (exactly as read,
// before any blank is removed) is a comment. Otherwise the key is the text
// before the first "=" and the value everything after it, both without
// leading and trailing blanks; a line without "=" and unknown keys are passed
// over, and a later line wins over an earlier one. Keys and the value "YES"
// are matched without regard to case. The IMAGE_PATH value keeps its letters
// as written, because file names are case-sensitive here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestavon {

struct Settings {
  // Prefix of every snapshot image path; no separator is added after it.
  std::string imagePath;
  // Set by a SCREENSHOT line: true shows the snapshot button, false hides it.
  // Without such a line the button keeps its visibility.
  std::optional<bool> snapshotButtonShown;
};

// Applies one line of the file (without its line end).
void ApplySettingsLine(std::string_view line, Settings& settings);

// The settings from the text of a conf.ini, starting from the defaults for a
// program in `programFolder`: imagePath = programFolder + "/".
Settings ParseSettings(std::string_view fileText, const std::string& programFolder);

// Reads programFolder + "/conf.ini". A missing or unreadable file leaves the
// defaults; nothing is ever reported.
Settings LoadSettings(const std::string& programFolder);

}  // namespace kestavon
