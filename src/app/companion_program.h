// kestavon itself links no Qt, so that an export starts at once: a window is
// the program kestavon-viewer and a live session the program kestavon-live,
// each started in kestavon's place only when it is wanted.
#pragma once

#include <string>

namespace kestavon {

struct CompanionProgram {
  const char* name;  // the file name
  const char* what;  // for messages: "the window program"
};

inline constexpr CompanionProgram kWindowProgram{"kestavon-viewer", "the window program"};
inline constexpr CompanionProgram kLiveProgram{"kestavon-live", "the live program"};
inline constexpr CompanionProgram kPlotProgram{"kestavon-plot", "the plot program"};
inline constexpr CompanionProgram kForwardProgram{"kestavon-forward", "the forwarding program"};

// Where the program `name` is, for a kestavon at `ownPath` (its real path):
// beside it, as in the build tree, or in ../libexec/kestavon, as installed.
// Empty when neither holds an executable file.
std::string FindCompanionProgram(const std::string& ownPath, const std::string& name);

// Replaces this process with `program`, with the same arguments except the
// first, which names this program, so that the window finds its settings in
// this program's folder. Returns only on failure, with the message to show.
std::string StartCompanionProgram(char** argv, const CompanionProgram& program);

}  // namespace kestavon
