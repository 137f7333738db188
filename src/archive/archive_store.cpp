#include "archive/archive_store.h"

namespace kestavon::archive {

const char* KindName(FrameKind kind) {
  switch (kind) {
    case FrameKind::Beacon: return "beacon";
    case FrameKind::Sensor: return "sensor";
    case FrameKind::Power: return "power";
  }
  return "sensor";
}

}  // namespace kestavon::archive
