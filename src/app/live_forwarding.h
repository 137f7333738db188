// Forwarding in a live run (--forward URL): each frame the archive records
// enters the archive's outbox for the server in the transaction that adds
// it, and a forwarder sends it from there while the run goes on. What still
// waits at the end stays in the outbox for `kestavon forward`.
#pragma once

#include <memory>
#include <ostream>

#include "app/command_line.h"
#include "archive/archive_store.h"
#include "forward/forwarder.h"

namespace kestavon {

class LiveForwarding {
 public:
  // Before the first frame is recorded. nullptr (and said) when the outbox
  // cannot be set up. Without a callsign or position the frames still enter
  // the outbox, nothing is sent, and that is said once.
  static std::unique_ptr<LiveForwarding> Start(const CommandLine& options, archive::ArchiveStore& store,
                                               std::ostream& err);

 private:
  std::unique_ptr<forward::Forwarder> forwarder_;
};

}  // namespace kestavon
