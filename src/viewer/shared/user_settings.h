// The settings the program writes itself: the user's own kestavon.ini in the
// configuration folder ($XDG_CONFIG_HOME/kestavon/kestavon.ini, by default
// ~/.config/kestavon/kestavon.ini), which keeps the last folder, the recent
// batches, the last TNC, the archive choices and the Plots window's layout.
// Never conf.ini: the user writes that one, and the program only reads it.
#pragma once

#include <QSettings>
#include <QString>

namespace kestavon {

inline QSettings UserSettings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kestavon"),
                   QStringLiteral("kestavon"));
}

}  // namespace kestavon
