/*
 * Fills in the station's details that forwarded frames carry. Each of the four values given on the
 * command line is taken as it stands. Each one not given is read from the user's kestavon.ini and
 * trimmed of surrounding white space.
 */
#include "app/station_details.h"

#include <QSettings>

namespace kestavon {

forward::StationDetails ReadStationDetails(const std::optional<std::string>& callsign,
                                           const std::optional<std::string>& latitude,
                                           const std::optional<std::string>& longitude,
                                           const std::optional<std::string>& norad) {
  QSettings user(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kestavon"), QStringLiteral("kestavon"));
  // A key missing from the file gives an empty string. A given value, even an empty one, is
  // neither trimmed nor replaced by the file's.
  const auto pick = [&](const std::optional<std::string>& given, const char* key) {
    return given ? *given : user.value(QLatin1String(key)).toString().trimmed().toStdString();
  };
  return {pick(callsign, "forward/callsign"), pick(latitude, "forward/latitude"), pick(longitude, "forward/longitude"),
          pick(norad, "forward/norad")};
}

std::string NothingForwardedText(const std::string& why) {
  return "nothing is forwarded: " + why +
         " (the station's details are --callsign, --latitude, --longitude and --norad, or forward/callsign, "
         "forward/latitude, forward/longitude and forward/norad in kestavon.ini)";
}

}  // namespace kestavon
