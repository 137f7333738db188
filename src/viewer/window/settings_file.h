// The settings file conf.ini: where snapshot images go and whether the
// snapshot button is shown.
//
// The conf.ini beside the program comes first. An installed program lives in a
// system folder where the user cannot put one, so without it the user's own
// $XDG_CONFIG_HOME/kestavon/conf.ini (~/.config/kestavon/conf.ini) is read
// instead; the two are never mixed. Snapshots go beside the program unless
// IMAGE_PATH says otherwise or the program's folder is not writable, in which
// case they go to the user's pictures folder.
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

// What the settings lookup needs to know about this machine.
struct SettingsPlaces {
  std::string programFolder;
  // The user's configuration folder (UserConfigFolder); empty when it is not
  // known, and then only the program's own conf.ini can be read.
  std::string userConfigFolder;
  // Writable, and no system folder: snapshots may go there.
  bool programFolderWritable = true;
  // Where snapshots go by default when the program's folder is not writable:
  // the user's pictures folder, else the home folder.
  std::string picturesFolder;
};

// The conf.ini that is read: the one beside the program when it is a regular
// file, else userConfigFolder + "/kestavon/conf.ini" (which need not exist);
// empty when there is neither.
std::string SettingsFilePath(const SettingsPlaces& places);

// Reads the file SettingsFilePath names, starting from the default image
// path: the program's folder + "/" when it is writable, else the pictures
// folder + "/". Only a regular file is read; a missing or unreadable one
// leaves the defaults, and nothing is ever reported.
Settings LoadSettings(const SettingsPlaces& places);

}  // namespace kestavon
