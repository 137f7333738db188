#include "viewer/window/settings_places.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>

#include "reports/system_folder.h"
#include "viewer/shared/qt_text.h"

namespace kestavon {

SettingsPlaces UserSettingsPlaces(const QString& programFolder) {
  SettingsPlaces places;
  places.programFolder = ToPathBytes(programFolder);
  places.userConfigFolder = UserConfigFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  // Snapshots go to the program's folder only where a user's file belongs:
  // never into a system folder or the folder the program was installed in,
  // even for root, who may write there.
  const QFileInfo folder(programFolder);
  const QString resolved = folder.canonicalFilePath();
  places.programFolderWritable =
      folder.isWritable() && !IsSystemFolder(ToPathBytes(resolved.isEmpty() ? folder.absoluteFilePath() : resolved));
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // A snapshot into a folder that is not there would only fail.
  if (pictures.isEmpty() || !QFileInfo(pictures).isDir()) pictures = QDir::homePath();
  places.picturesFolder = ToPathBytes(pictures);
  return places;
}

}  // namespace kestavon
