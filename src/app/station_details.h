// The station's details that forwarded frames carry: the command line's,
// else forward/callsign, forward/latitude, forward/longitude and
// forward/norad in the user's kestavon.ini.
#pragma once

#include <optional>
#include <string>

#include "forward/sids_form.h"

namespace kestavon {

forward::StationDetails ReadStationDetails(const std::optional<std::string>& callsign,
                                           const std::optional<std::string>& latitude,
                                           const std::optional<std::string>& longitude,
                                           const std::optional<std::string>& norad);

// What the user is told, once, when the details keep anything from being
// sent (`why`: forward::WhyNotSendable's answer).
std::string NothingForwardedText(const std::string& why);

}  // namespace kestavon
