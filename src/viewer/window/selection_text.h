// The selection text of the file-open dialog and the file list made from it.
//
// The dialog hands back one text for the whole selection: for one file its
// full path (which holds no NUL character); for several files the folder, then
// each file name, every name preceded by one NUL. The whole text has to fit
// into the dialog's name buffer of kSelectionBufferSize characters; a larger
// selection is refused by the dialog as its own outcome.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestavon {

inline constexpr size_t kSelectionBufferSize = 2048;

// The selection text for these full paths: one path is the path itself;
// several give the folder of the first path (FolderPart: "." for a bare
// name), then "\0" + name of each path in the given order. No paths give the
// empty text.
std::string SelectionText(const std::vector<std::string>& fullPaths);

// Whether a selection text of this length fits the dialog's name buffer.
inline bool SelectionFits(size_t selectionTextLength) {
  return selectionTextLength <= kSelectionBufferSize;
}

// The file list of a selection text, in the order the text holds the names: a
// text without NUL is one path as it stands; otherwise the part before the
// first NUL is the folder and every later part gives folder + "/" +
// part. The separator is always put in, also after a folder that ends in "/".
std::vector<std::string> PathsFromSelectionText(std::string_view selectionText);

}  // namespace kestavon
