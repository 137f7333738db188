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

// The user's home: $HOME when it is set and not empty, else the home the
// password database gives the user who runs the program; empty when neither
// names one.
std::string UserHomeFolder();

// Sets HOME from the password database when it is unset or empty, so that
// everything that finds the user's folders through it (the settings, the
// limits file, the archive, the pictures folder) finds the user's own and
// never "/". Each program calls it first thing, before any other thread.
void SettleHomeVariable();

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config; empty when neither is usable. Either argument may
// be null (the variable is not set).
std::string UserConfigFolder(const char* xdgConfigHome, const char* home);

}  // namespace kestavon
