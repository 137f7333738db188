/*
 * Checks that settings text is read line by line into an image-path prefix and an optional
 * snapshot-button flag, and that the loader finds conf.ini in a given program folder. The
 * ParseSettings cases pass text straight in, with "/opt/kestavon" as the program folder. The
 * LoadSettings cases go through the file system: one uses a folder that does not exist, and one
 * uses a temporary folder it writes itself.
 */
#include "reports/settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace kestavon {
namespace {

struct SettingsCase {
  const char* name;
  std::string fileText;
  std::string imagePath;
  // nullopt means no SCREENSHOT line took effect. In the cases below, only a value equal to YES in
  // any letter case gives true, and every other value, including "1" and an empty one, gives
  // false.
  std::optional<bool> shown;
};

// This overload makes gtest print just the case name in failure messages instead of the whole
// struct.
void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class ParseSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ParseSettingsTest, LinesTakeEffectInFileOrder) {
  const Settings settings = ParseSettings(GetParam().fileText, "/opt/kestavon");
  EXPECT_EQ(settings.imagePath, GetParam().imagePath);
  EXPECT_EQ(settings.snapshotButtonShown, GetParam().shown);
}

// The default prefix is the program folder with a separator appended, so "/opt/kestavon" becomes
// "/opt/kestavon/".
const std::string kDefault = "/opt/kestavon/";

// In HashAfterBlanksIsNoComment, the line is not taken as a comment, so trimming yields the key
// "#SCREENSHOT". That key is unknown, so nothing changes, which is why the result matches the real
// comment case.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseSettingsTest,
    ::testing::Values(
        SettingsCase{"EmptyFileKeepsDefaults", "", kDefault, std::nullopt},
        // Keys in any case, blanks around key and value removed; the path
        // keeps its letters.
        SettingsCase{"ImagePathKeepsItsCase", "image_path = /home/ana/Pics/\r\n", "/home/ana/Pics/", std::nullopt},
        SettingsCase{"ImagePathWithoutSeparator", "IMAGE_PATH=/srv/PICS\r\n", "/srv/PICS", std::nullopt},
        SettingsCase{"EmptyImagePathGivesEmptyPrefix", "IMAGE_PATH=\r\n", "", std::nullopt},
        SettingsCase{"FurtherEqualsBelongToValue", "IMAGE_PATH=A=B\r\n", "A=B", std::nullopt},
        SettingsCase{"LaterImagePathWins", "IMAGE_PATH=/a/\r\nIMAGE_PATH=/b/\r\n", "/b/", std::nullopt},
        SettingsCase{"LastLineWithoutLineEndCounts", "IMAGE_PATH=/a/\r\nIMAGE_PATH=/c/", "/c/", std::nullopt},
        SettingsCase{"LineFeedAloneEndsALine", "IMAGE_PATH=/a/\nSCREENSHOT=NO\n", "/a/", false},
        SettingsCase{"ScreenshotYesSmall", "SCREENSHOT=yes\r\n", kDefault, true},
        SettingsCase{"ScreenshotYesMixed", "SCREENSHOT = Yes\r\n", kDefault, true},
        SettingsCase{"ScreenshotNo", "SCREENSHOT=NO\r\n", kDefault, false},
        SettingsCase{"ScreenshotOne", "SCREENSHOT=1\r\n", kDefault, false},
        SettingsCase{"ScreenshotEmpty", "SCREENSHOT=\r\n", kDefault, false},
        SettingsCase{"LaterScreenshotWins", "SCREENSHOT=NO\r\nSCREENSHOT=YES\r\n", kDefault, true},
        SettingsCase{"CommentChangesNothing", "#SCREENSHOT=NO\r\n", kDefault, std::nullopt},
        // The comment test is made before blanks are removed.
        SettingsCase{"HashAfterBlanksIsNoComment", "  #SCREENSHOT=NO\r\n", kDefault, std::nullopt},
        SettingsCase{"KeyAfterBlanksCounts", "  SCREENSHOT=NO\r\n", kDefault, false},
        SettingsCase{"LineWithoutEqualsChangesNothing", "SCREENSHOT\r\n", kDefault, std::nullopt},
        SettingsCase{"UnknownKeyChangesNothing", "IMAGE=/x/\r\n", kDefault, std::nullopt},
        SettingsCase{"BlankLinesAreSkipped", "\r\n   \r\nSCREENSHOT=NO", kDefault, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadSettingsTest, MissingFileLeavesDefaults) {
  const Settings settings = LoadSettings("/nonexistent/folder");
  // A missing conf.ini still gives the defaults, built from the folder that was passed in.
  EXPECT_EQ(settings.imagePath, "/nonexistent/folder/");
  EXPECT_FALSE(settings.snapshotButtonShown.has_value());
}

TEST(LoadSettingsTest, ReadsConfIniInTheProgramFolder) {
  // The process id keeps concurrent test runs from sharing the folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kestavon-settings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Binary mode writes the \r\n endings byte for byte.
  std::ofstream(folder / "conf.ini", std::ios::binary) << "IMAGE_PATH=/shots/\r\nSCREENSHOT=NO\r\n";
  const Settings settings = LoadSettings(folder.string());
  // The folder is removed before the checks, which only read the Settings value that was already
  // returned.
  std::filesystem::remove_all(folder);
  EXPECT_EQ(settings.imagePath, "/shots/");
  EXPECT_EQ(settings.snapshotButtonShown, false);
}

}  // namespace
}  // namespace kestavon
