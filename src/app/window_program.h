// The window is a program of its own, kestavon-viewer, so that a headless
// run never loads the graphical libraries: kestavon starts it only when a
// window is wanted.
#pragma once

#include <string>
#include <vector>

namespace kestavon {

inline constexpr const char* kWindowProgramName = "kestavon-viewer";

// Where the window program is, for a kestavon at `ownPath` (its real path):
// beside it, as in the build tree, or in ../libexec/kestavon, as installed.
// Empty when neither holds an executable file.
std::string FindWindowProgram(const std::string& ownPath);

// Replaces this process with the window program, with the same arguments
// except the first, which names this program so that the window finds its
// settings in this program's folder. Returns only on failure, with the
// message to show.
std::string StartWindowProgram(char** argv);

}  // namespace kestavon
