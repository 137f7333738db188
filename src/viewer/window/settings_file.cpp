/*
 * Reads conf.ini as KEY = value lines and fills Settings with an image path and whether the
 * snapshot button is shown. ParseSettings splits the text into lines, strips each line's CR and
 * hands the line to ApplySettingsLine. The two LoadSettings variants differ in where they look for
 * the file and in which folder the image path defaults to. A missing or unreadable file gives the
 * defaults.
 */
#include "viewer/window/settings_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kestavon {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  // Only spaces are trimmed; tabs stay part of the key or the value.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Upper-cases ASCII letters only, so the result does not depend on the locale.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsUpper(std::string_view text, std::string_view upperWord) {
  if (text.size() != upperWord.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (Upper(text[i]) != upperWord[i]) return false;
  }
  return true;
}

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  // The error_code overload reports a failure as false instead of throwing.
  return std::filesystem::is_regular_file(path, error);
}

// The whole file, or nothing when it is not a regular file or cannot be read.
std::string ReadSettingsText(const std::string& path) {
  std::string text;
  if (path.empty() || !IsRegularFile(path)) return text;
  std::ifstream file(path, std::ios::binary);
  if (file) text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return text;
}

}  // namespace

void ApplySettingsLine(std::string_view line, Settings& settings) {
  // Only a # in the very first column starts a comment line, and a line without = is ignored.
  if (line.empty() || line.front() == '#') return;
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = TrimBlanks(line.substr(0, equals));
  const std::string_view value = TrimBlanks(line.substr(equals + 1));
  // Keys match regardless of case: "image_path = /tmp/pics" sets imagePath to "/tmp/pics". A later
  // line for the same key overrides an earlier one.
  if (EqualsUpper(key, "IMAGE_PATH")) {
    settings.imagePath.assign(value);
  } else if (EqualsUpper(key, "SCREENSHOT")) {
    // Any value other than yes, in any case, turns the button off; an empty value does too.
    settings.snapshotButtonShown = EqualsUpper(value, "YES");
  }
}

Settings ParseSettings(std::string_view fileText, const std::string& programFolder) {
  Settings settings;
  // The default image path is the program folder with a trailing slash.
  settings.imagePath = programFolder + "/";
  // Lines end with CR LF; a line feed alone ends one too, and the last line
  // counts also without a line end.
  size_t at = 0;
  while (at < fileText.size()) {
    size_t end = fileText.find('\n', at);
    if (end == std::string_view::npos) end = fileText.size();
    std::string_view line = fileText.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ApplySettingsLine(line, settings);
    // For example, "A=1\r\nB=2" gives the lines "A=1" and "B=2"; after the last line, at passes
    // the end of the text and the loop stops.
    at = end + 1;
  }
  return settings;
}

Settings LoadSettings(const std::string& programFolder) {
  return ParseSettings(ReadSettingsText(programFolder + "/conf.ini"), programFolder);
}

std::string SettingsFilePath(const SettingsPlaces& places) {
  const std::string besideProgram = places.programFolder + "/conf.ini";
  // A conf.ini beside the program wins. Otherwise the per-user file is used, or an empty path when
  // no user config folder is known, and an empty path reads as no file.
  if (IsRegularFile(besideProgram)) return besideProgram;
  if (places.userConfigFolder.empty()) return {};
  return places.userConfigFolder + "/kestavon/conf.ini";
}

Settings LoadSettings(const SettingsPlaces& places) {
  // The image path defaults to the program folder when that folder is writable or no pictures
  // folder is known; otherwise it defaults to the pictures folder.
  const bool besideProgram = places.programFolderWritable || places.picturesFolder.empty();
  return ParseSettings(ReadSettingsText(SettingsFilePath(places)),
                       besideProgram ? places.programFolder : places.picturesFolder);
}

}  // namespace kestavon
