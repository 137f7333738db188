// What opening a plot of the archive needs, answered by the server itself so
// that a few rows travel: the runs of blocks that passes are found from (a
// few per pass, not the 149,000 spans of a large archive) and how many
// frames have no receive time (counted where they are, not read).
#include <algorithm>
#include <limits>

#include "archive/archive_blocks.h"
#include "archive_postgres/postgres_archive_store.h"
#include "archive_postgres/postgres_schema.h"

namespace kestavon::archive_postgres {
namespace {

constexpr int kFetchRows = 4096;

// The runs, found from the blocks' indexes alone (the primary key's index,
// read without its table), and the first 24 bytes (count, first and last
// time) of each block at a run's first or last index. The blocks of an
// index are read by the index, one lookup each (OFFSET 0 keeps the planner
// from joining them to a read of the whole table).
constexpr char kRunEdgesSql[] =
    "WITH used AS (SELECT DISTINCT idx FROM kestavon.blocks WHERE level = $1),"
    " marked AS (SELECT idx, coalesce(idx - lag(idx) OVER w > $2, true) AS starts,"
    "   coalesce(lead(idx) OVER w - idx > $2, true) AS ends FROM used WINDOW w AS (ORDER BY idx))"
    " SELECT m.idx, m.starts::integer, m.ends::integer, b.kind, substring(b.vals from 1 for 24), length(b.vals)::bigint"
    " FROM marked m CROSS JOIN LATERAL"
    "   (SELECT kind, vals FROM kestavon.blocks WHERE level = $1 AND idx = m.idx OFFSET 0) b"
    " WHERE m.starts OR m.ends ORDER BY m.idx, b.kind";

}  // namespace

Status PostgresArchiveStore::ScanBlockRuns(int level, int64_t near,
                                           const std::function<bool(const archive::BlockRun&)>& visit) {
  if (empty_ || level < 0 || level >= archive::kBlockLevels) return Status::Ok();
  // The runs are gathered before any is visited: a block at a run's end
  // that does not read as one leaves the answer to a read of every span
  // (which leaves such blocks out). One inside a run is not read here, and
  // counts as a block of its index.
  std::vector<archive::BlockRun> runs;
  bool damaged = false;
  {
    if (Status begun = BeginRead(); !begun.ok()) return begun;
    struct EndOnExit {
      PostgresArchiveStore* store;
      ~EndOnExit() { store->EndRead(); }
    } end{this};
    const std::string cursor = "runs_" + std::to_string(++cursors_);
    const Param params[] = {Param::Int(level), Param::Int(near)};
    // Planned for reading to the end, and not compiled: the estimate of
    // the lookups is high enough to start the server's compiler, which
    // takes longer than the whole answer.
    db_->Run("SET LOCAL cursor_tuple_fraction = 1");
    db_->Run("SET LOCAL jit = off");
    Result declared = db_->Run("DECLARE " + cursor + " NO SCROLL CURSOR FOR " + kRunEdgesSql, params);
    db_->Run("RESET cursor_tuple_fraction");
    db_->Run("RESET jit");
    if (!declared.Ok()) return Failure("cannot read the archive", declared);
    const std::string fetch = "FETCH " + std::to_string(kFetchRows) + " FROM " + cursor;
    archive::BlockSpan span;
    for (bool more = true; more && !damaged;) {
      Result rows = db_->Query(fetch);
      if (!rows.Ok()) return Failure("cannot read the archive", rows);
      for (int row = 0; row < rows.Rows() && !damaged; ++row) {
        const int64_t index = IntAt(rows, row, 0);
        const bool starts = IntAt(rows, row, 1) != 0;
        const bool ends = IntAt(rows, row, 2) != 0;
        if (!archive::UnpackBlockSpan(rows.Bytes(row, 4), static_cast<size_t>(IntAt(rows, row, 5)), span) ||
            (runs.empty() && !starts)) {
          damaged = true;
          break;
        }
        if (starts && (runs.empty() || runs.back().firstIndex != index)) {
          runs.push_back({index, index, span.firstTime, span.lastTime});
          continue;
        }
        // A run's frames begin in the blocks of its first index and end in
        // those of its last.
        archive::BlockRun& run = runs.back();
        if (index == run.firstIndex) run.firstTime = std::min(run.firstTime, span.firstTime);
        if (index == run.lastIndex) {
          run.lastTime = std::max(run.lastTime, span.lastTime);
        } else if (ends) {
          run.lastIndex = index;
          run.lastTime = span.lastTime;
        }
      }
      more = rows.Rows() == kFetchRows;
    }
    db_->Run("CLOSE " + cursor);
  }
  if (damaged) return ArchiveStore::ScanBlockRuns(level, near, visit);
  for (const archive::BlockRun& run : runs) {
    if (!visit(run)) break;
  }
  return Status::Ok();
}

Status PostgresArchiveStore::FramesWithoutTime(std::array<long long, 3>& byKind) {
  byKind = {};
  if (empty_) return Status::Ok();
  const Param none[] = {Param::Int(kNoInstant)};
  Result counted = db_->Query("SELECT kind, count(*) FROM kestavon.frames WHERE rx_utc = $1 GROUP BY kind", none);
  if (!counted.Ok()) return Failure("cannot read the archive", counted);
  for (int row = 0; row < counted.Rows(); ++row) {
    // Read as a scan reads a frame's kind.
    const int64_t kind = std::clamp<int64_t>(IntAt(counted, row, 0), 0, 2);
    byKind[static_cast<size_t>(kind)] += IntAt(counted, row, 1);
  }
  return Status::Ok();
}

}  // namespace kestavon::archive_postgres
