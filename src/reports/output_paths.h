// Where the report, the CSV file and the snapshot images go. All of them are
// named after the last input file (CurrentFile), always in a way that keeps
// the input's folder intact and never reuses another input's name:
//  - report and CSV: the input's folder and file name, with the extension of
//    the file name (from its last ".") replaced, or appended when the name has
//    no "."; dots in folder names play no part;
//  - snapshot: ImagePath + "kestavon_" + the input's file name with every
//    "kestavon_" removed and its extension replaced by ".bmp" (then ".png").
// Paths are byte strings in the platform's form ("/" separates folders).
#pragma once

#include <string>
#include <string_view>

namespace kestavon {

// `extension` includes its dot (".tlm", ".csv"). An empty currentFile gives "".
std::string OutputPathFor(std::string_view currentFile, std::string_view extension);

// The snapshot's BMP path; before any input file the name is "kestavon_.bmp".
std::string SnapshotBmpPath(std::string_view imagePath, std::string_view currentFile);
// The PNG that the BMP becomes: the same path ending in ".png" instead.
std::string SnapshotPngPath(std::string_view bmpPath);

}  // namespace kestavon
