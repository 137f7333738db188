/*
 * ParseSettings starts from defaults and applies conf.ini lines in file order. The default image
 * path is the program folder with one "/" appended, and the snapshot setting starts unset. Only
 * IMAGE_PATH and SCREENSHOT lines change anything, and a later line overrides an earlier one.
 * LoadSettings reads conf.ini either from a plain folder or through SettingsPlaces, and
 * SettingsFilePath names the file it chose. The beside-the-program file is chosen whenever it
 * exists as a file, even when empty, and the user's file is the fallback. Without IMAGE_PATH,
 * images go to the program folder when it is writable, else to the pictures folder.
 */
#include "viewer/window/settings_file.h"

#include <gtest/gtest.h>

#include "reports/test_files.h"
#include "support/temp_folder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace kestavon {
namespace {

// shown is nullopt when no SCREENSHOT line was applied, and true or false once one was.
struct SettingsCase {
  const char* name;
  std::string fileText;
  std::string imagePath;
  std::optional<bool> shown;
};

// With this overload, gtest names a failing case by its name instead of dumping the struct's
// bytes.
void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class ParseSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ParseSettingsTest, LinesTakeEffectInFileOrder) {
  // "/opt/kestavon" is given without a trailing separator; the parser adds one for the default
  // image path.
  const Settings settings = ParseSettings(GetParam().fileText, "/opt/kestavon");
  EXPECT_EQ(settings.imagePath, GetParam().imagePath);
  EXPECT_EQ(settings.snapshotButtonShown, GetParam().shown);
}

// This is the program folder passed above plus the one "/" the default gets.
const std::string kDefault = "/opt/kestavon/";

// SCREENSHOT gives true only for "yes" in any letter case. Any other value, such as "NO", "1" or
// empty, gives false. A leading "#" is a comment only in the first column; after blanks the key
// reads "#SCREENSHOT", which matches no key.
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

// With no file to read, the defaults still come from the folder string: "/nonexistent/folder" plus
// "/".
TEST(LoadSettingsTest, MissingFileLeavesDefaults) {
  const Settings settings = LoadSettings("/nonexistent/folder");
  EXPECT_EQ(settings.imagePath, "/nonexistent/folder/");
  EXPECT_FALSE(settings.snapshotButtonShown.has_value());
}

TEST(LoadSettingsTest, ReadsConfIniInTheProgramFolder) {
  // Settings is returned by value, so the folder can be removed before the checks without
  // affecting what is compared.
  const std::filesystem::path folder = test::MakeTempFolder("kestavon-settings-");
  std::ofstream(folder / "conf.ini", std::ios::binary) << "IMAGE_PATH=/shots/\r\nSCREENSHOT=NO\r\n";
  const Settings settings = LoadSettings(folder.string());
  std::filesystem::remove_all(folder);
  EXPECT_EQ(settings.imagePath, "/shots/");
  EXPECT_EQ(settings.snapshotButtonShown, false);
}

// The lookup on real folders: <root>/bin is the program's folder,
// <root>/cfg the user's configuration folder, <root>/Pictures the pictures
// folder. Image paths in the expectations are relative to <root>.
struct PlacesCase {
  const char* name;
  std::optional<std::string> programIni;  // conf.ini beside the program
  std::optional<std::string> userIni;     // cfg/kestavon/conf.ini
  // When this is false and no IMAGE_PATH is set, images go to the pictures folder if one is known.
  bool programFolderWritable;
  bool knowsUserFolders;  // false: no configuration and no pictures folder
  std::string imagePath;  // "/..." as written, else relative to <root>
  std::optional<bool> shown;
};

void PrintTo(const PlacesCase& c, std::ostream* out) { *out << c.name; }

class SettingsPlacesTest : public ::testing::TestWithParam<PlacesCase> {};

TEST_P(SettingsPlacesTest, ProgramFileFirstThenUserFile) {
  const PlacesCase& c = GetParam();
  testing::TempFolder root;
  std::filesystem::create_directories(root.File("bin"));
  std::filesystem::create_directories(root.File("cfg/kestavon"));
  // nullopt leaves the file absent, while an empty string writes an empty file. The empty file
  // still counts as present and is chosen over the user's file.
  if (c.programIni) testing::WriteBytes(root.File("bin/conf.ini"), *c.programIni);
  if (c.userIni) testing::WriteBytes(root.File("cfg/kestavon/conf.ini"), *c.userIni);

  SettingsPlaces places;
  places.programFolder = root.File("bin");
  places.programFolderWritable = c.programFolderWritable;
  // Without these folders, cfg/kestavon/conf.ini exists on disk but is never consulted, and images
  // fall back to the program folder.
  if (c.knowsUserFolders) {
    places.userConfigFolder = root.File("cfg");
    places.picturesFolder = root.File("Pictures");
  }
  const Settings settings = LoadSettings(places);
  // Expectations starting with "/" are compared as written; others are joined to root, so "bin/"
  // becomes <root>/bin/.
  EXPECT_EQ(settings.imagePath, c.imagePath.starts_with("/") ? c.imagePath : root.File(c.imagePath));
  EXPECT_EQ(settings.snapshotButtonShown, c.shown);
}

// ProgramFileWins shows that the files are not merged: the user's SCREENSHOT=NO is ignored, so
// shown stays nullopt.
INSTANTIATE_TEST_SUITE_P(
    Lookup, SettingsPlacesTest,
    ::testing::Values(
        // The program's file is read alone, even when it sets less.
        PlacesCase{"ProgramFileWins", "IMAGE_PATH=/p/\r\n", "IMAGE_PATH=/u/\r\nSCREENSHOT=NO\r\n", true, true,
                   "/p/", std::nullopt},
        PlacesCase{"EmptyProgramFileStillWins", "", "SCREENSHOT=NO\r\n", true, true, "bin/", std::nullopt},
        PlacesCase{"UserFileWithoutProgramFile", std::nullopt, "IMAGE_PATH=/u/\r\nSCREENSHOT=NO\r\n", true, true,
                   "/u/", false},
        PlacesCase{"NoFileImagesBesideProgram", std::nullopt, std::nullopt, true, true, "bin/", std::nullopt},
        PlacesCase{"ReadOnlyProgramFolderImagesToPictures", std::nullopt, std::nullopt, false, true, "Pictures/",
                   std::nullopt},
        PlacesCase{"ReadOnlyProgramFolderUserFileSetsScreenshot", std::nullopt, "SCREENSHOT=yes\n", false, true,
                   "Pictures/", true},
        PlacesCase{"ImagePathWinsOverPictures", "IMAGE_PATH=/shots/\r\n", std::nullopt, false, true, "/shots/",
                   std::nullopt},
        PlacesCase{"NoUserFoldersOnlyProgramFile", std::nullopt, "SCREENSHOT=NO\r\n", false, false, "bin/",
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A directory named conf.ini beside the program is not taken as the settings file, so the lookup
// falls through to the user's cfg/kestavon/conf.ini.
TEST(SettingsPlacesTest, ConfIniThatIsNoFileLeavesItToTheUserFile) {
  testing::TempFolder root;
  std::filesystem::create_directories(root.File("bin/conf.ini"));
  std::filesystem::create_directories(root.File("cfg/kestavon"));
  testing::WriteBytes(root.File("cfg/kestavon/conf.ini"), "SCREENSHOT=NO\r\n");
  SettingsPlaces places{root.File("bin"), root.File("cfg"), true, root.File("Pictures")};
  EXPECT_EQ(SettingsFilePath(places), root.File("cfg/kestavon/conf.ini"));
  EXPECT_EQ(LoadSettings(places).snapshotButtonShown, false);
}

}  // namespace
}  // namespace kestavon
