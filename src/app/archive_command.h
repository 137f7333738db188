// kestavon archive add|info|passes|export: the mission archive from the
// command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kestavon {

// `arguments` are what follows "archive". Returns the exit status: 0, 1 when
// something could not be read or written, 2 for a usage error. `outFd` is
// standard output's descriptor (export -), `errIsTerminal` turns on the
// progress line of add.
int RunArchiveCommand(const std::vector<std::string>& arguments, int outFd, std::ostream& out, std::ostream& err,
                      bool errIsTerminal);

// $XDG_DATA_HOME/kestavon/archive.sqlite, else ~/.local/share/kestavon/archive.sqlite.
std::string DefaultArchivePath();

}  // namespace kestavon
