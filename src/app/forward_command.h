// `kestavon forward`: the archive's frames to a SiDS server through the
// outbox the archive keeps (archive/archive_outbox.h), run on a Qt event
// loop by the program kestavon-forward.
#pragma once

#include <ostream>

#include "app/forward_options.h"

namespace kestavon {

// Runs the command; a QCoreApplication must exist. Returns the exit status:
// 0 when nothing is left waiting, 1 when frames wait or something failed.
int RunForward(const ForwardOptions& options, std::ostream& out, std::ostream& err, bool errIsTerminal);

}  // namespace kestavon
