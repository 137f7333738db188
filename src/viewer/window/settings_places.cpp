#include "viewer/window/settings_places.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>

#include "viewer/shared/qt_text.h"

namespace kestavon {

SettingsPlaces UserSettingsPlaces(const QString& programFolder) {
  SettingsPlaces places;
  places.programFolder = ToPathBytes(programFolder);
  places.userConfigFolder = UserConfigFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  places.programFolderWritable = QFileInfo(programFolder).isWritable();
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // A snapshot into a folder that is not there would only fail.
  if (pictures.isEmpty() || !QFileInfo(pictures).isDir()) pictures = QDir::homePath();
  places.picturesFolder = ToPathBytes(pictures);
  return places;
}

}  // namespace kestavon
