// The outbox the forwarder works on lives in the archive (archive_outbox.h);
// these are its names where forwarding uses them.
#pragma once

#include "archive/archive_outbox.h"

namespace kestavon::forward {

using archive::Outbox;
using archive::OutboxCounts;
using archive::OutboxFrame;

}  // namespace kestavon::forward
