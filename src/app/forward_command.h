// `kestavon forward`: the archive's frames to a SiDS server through the
// outbox the archive keeps (archive/archive_outbox.h), run on a Qt event
// loop by the program kestavon-forward.
#pragma once

#include <ostream>

#include "app/forward_options.h"
#include "forward/sids_form.h"

namespace kestavon {

// The station's details: the command line's, else forward/callsign,
// forward/latitude, forward/longitude and forward/norad in the user's
// kestavon.ini.
forward::StationDetails ReadStationDetails(const std::optional<std::string>& callsign,
                                           const std::optional<std::string>& latitude,
                                           const std::optional<std::string>& longitude,
                                           const std::optional<std::string>& norad);

// What the user is told when the details keep anything from being sent.
std::string NothingForwardedText(const std::string& why);

// Runs the command; a QCoreApplication must exist. Returns the exit status:
// 0 when nothing is left waiting, 1 when frames wait or something failed.
int RunForward(const ForwardOptions& options, std::ostream& out, std::ostream& err, bool errIsTerminal);

}  // namespace kestavon
