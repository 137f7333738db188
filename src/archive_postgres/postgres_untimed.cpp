// Frames without a receive instant, on the server. They all sort before the
// others (the least rx_utc) and are told apart by their whole identity: the
// receive text, the bytes, and, for a frame with no receive text at all, the
// source and place it was read from (origin). No other station's frame can
// be one of them, so only the same identity makes a frame not new: one the
// archive holds, or an earlier frame of the same commit.
#include <set>
#include <tuple>

#include "archive_postgres/postgres_archive_store.h"
#include "archive_postgres/postgres_schema.h"

namespace kestavon::archive_postgres {
namespace {



// "{6162,…}": receive texts as an array parameter of hexadecimal digits,
// which need no quoting.
std::string HexArrayText(const std::vector<std::string>& texts) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string array = "{";
  for (const std::string& text : texts) {
    if (array.size() > 1) array += ',';
    array += '"';
    for (const char c : text) {
      const auto byte = static_cast<uint8_t>(c);
      array += kDigits[byte >> 4];
      array += kDigits[byte & 0x0f];
    }
    array += '"';
  }
  return array + "}";
}

}  // namespace

Status PostgresArchiveStore::PlanUntimed(ReceptionPlan& plan) {
  std::vector<int64_t> origins;
  std::vector<std::string> texts;
  for (const Staged& frame : staged_) {
    if (frame.rxUtc) continue;
    if (frame.origin != 0) {
      origins.push_back(frame.origin);
    } else {
      texts.push_back(frame.rx);
    }
  }
  if (origins.empty() && texts.empty()) return Status::Ok();
  using Identity = std::tuple<std::string, std::string, int64_t>;  // rx, bytes, origin
  std::set<Identity> held;
  const auto read = [&](std::string_view sql, const Param& values) {
    const Param params[] = {Param::Int(kNoInstant), values};
    Result rows = db_->Query(sql, params);
    if (!rows.Ok()) return Failure("cannot write to the archive", rows);
    for (int row = 0; row < rows.Rows(); ++row) {
      held.insert({AsString(rows.Bytes(row, 0)), AsString(rows.Bytes(row, 1)), IntAt(rows, row, 2)});
    }
    return Status::Ok();
  };
  if (!origins.empty()) {
    // Through the index of frames by origin, which holds only these.
    Status status = read("SELECT rx, bytes, origin FROM kestavon.frames"
                         " WHERE origin <> 0 AND origin = ANY($2::bigint[]) AND rx_utc = $1",
                         Param::Text(ArrayText(origins)));
    if (!status.ok()) return status;
  }
  if (!texts.empty()) {
    // Receive texts that are no date and time: rare, and read by their text.
    Status status = read("SELECT rx, bytes, origin FROM kestavon.frames"
                         " WHERE rx_utc = $1 AND origin = 0 AND encode(rx, 'hex') = ANY($2::text[])",
                         Param::Text(HexArrayText(texts)));
    if (!status.ok()) return status;
  }
  for (size_t i = 0; i < staged_.size(); ++i) {
    const Staged& frame = staged_[i];
    if (frame.rxUtc) continue;
    if (!held.insert({frame.rx, frame.bytes, frame.origin}).second) plan.inserted[i] = false;
  }
  return Status::Ok();
}

}  // namespace kestavon::archive_postgres
