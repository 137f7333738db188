// kestavon archive add|info|passes|export|check: the mission archive from the
// command line.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestavon {

// `arguments` are what follows "archive". Returns the exit status: 0, 1 when
// something could not be read or written, 2 for a usage error. `outFd` is
// standard output's descriptor (export -), `errIsTerminal` turns on the
// progress line of add.
int RunArchiveCommand(const std::vector<std::string>& arguments, int outFd, std::ostream& out, std::ostream& err,
                      bool errIsTerminal);

// Every command that takes --archive PATH refuses an empty PATH with this
// usage error (exit 2): no file has that name.
inline constexpr std::string_view kEmptyArchivePathText = "--archive wants the path of a file, not an empty name";

// $XDG_DATA_HOME/kestavon/archive.sqlite, else ~/.local/share/kestavon/archive.sqlite.
std::string DefaultArchivePath();

}  // namespace kestavon
