// Folders the system gives: those that belong to the system or to an
// installation of the program, where no snapshot may go (a file left there
// outlives the program's removal, and a program run as root could write it),
// and the user's configuration folder, where the settings and limits files
// are looked for.
#pragma once

#include <string>
#include <string_view>

namespace kestavon {

// True for an absolute path (symbolic links already resolved) under /usr,
// /bin, /sbin, /lib* (lib, lib32, lib64, libx32, ...), /opt, /etc or /boot,
// and for the folder an installation puts the window program in
// (<prefix>/libexec/kestavon) wherever the prefix is. The root folder itself
// counts too; a relative or empty path does not.
bool IsSystemFolder(std::string_view folder);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config; empty when neither is usable. Either argument may
// be null (the variable is not set).
std::string UserConfigFolder(const char* xdgConfigHome, const char* home);

}  // namespace kestavon
