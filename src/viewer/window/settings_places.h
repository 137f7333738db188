// Where the window's settings and snapshots live on this machine.
#pragma once

#include <QString>

#include "viewer/window/settings_file.h"

namespace kestavon {

// The program's folder as given; the user's configuration folder from
// XDG_CONFIG_HOME and HOME; whether the program's folder is writable and no
// system or installed folder (IsSystemFolder), so that snapshots may go there; and the
// user's pictures folder as the desktop names it, or the home folder when that
// folder does not exist.
SettingsPlaces UserSettingsPlaces(const QString& programFolder);

}  // namespace kestavon
