// `kestavon archive fetch --satnogs NORAD [--token T] [--from T] [--to T]
//  [--archive PATH] [--url URL]`: a satellite's frames from a SatNOGS
// database's API into the archive, each with its receive time and the
// observer who received it as its station.
//
// Each page of the download is added in one transaction together with a
// bookmark of where the download goes on, so a fetch that is stopped (or
// killed) goes on where it stopped when it is run again, and no frame is
// added twice. A fetch that read every page remembers the newest receive
// time it saw: without --from, the next fetch asks only for what came since.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kestavon {

// `arguments` after "archive fetch". Runs Qt's event loop (a
// QCoreApplication must exist). Exit status: 0 every page read, 1 a failure
// (said), 2 a usage error, 128 + the signal when stopped by SIGINT or SIGTERM.
int RunSatnogsFetch(const std::vector<std::string>& arguments, std::ostream& err);

extern const char* const kSatnogsFetchUsage;

}  // namespace kestavon
