// The mission archive's storage: every data frame ever added, with what the
// decoder made of it, each frame once. The commands and the window work
// through this interface only, so that another database (a server shared by a
// network of stations) can take SQLite's place.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestavon::archive {

struct Block;
class ArchiveOutbox;

// What failed, in words for the user; empty when all went well.
struct Status {
  std::string error;
  bool ok() const { return error.empty(); }
  static Status Ok() { return {}; }
  static Status Failed(std::string why) { return {std::move(why)}; }
};

// What every command says when it meets an archive whose storage is damaged
// (`detail`: where and the engine's words); it then stops.
inline Status DamagedArchive(const std::string& detail) {
  return Status::Failed("the archive is damaged: " + detail + " (kestavon archive check tells more)");
}

// What a writer does while another one holds the archive.
struct WaitHooks {
  // Called once, when the writer has waited 2 s.
  std::function<void()> waiting;
  // Asked between tries: true gives the wait up (the user stopped the run).
  std::function<bool()> giveUp;
};

// Adding creates an archive that is not there yet and takes frames; Reading
// changes nothing and refuses an archive that is not there.
enum class OpenMode { Adding, Reading };

// The program's mark on an archive it made, in whichever engine: an archive
// without it belongs to another program and is never changed.
inline constexpr int64_t kApplicationId = 0x4B535456;  // "KSTV"

enum class FrameKind : int { Beacon = 0, Sensor = 1, Power = 2 };
const char* KindName(FrameKind kind);  // "beacon", "sensor", "power"

// One data frame as the reader handed it to the decoder, and what the
// decoder made of it.
struct ArchivedFrame {
  std::string_view rxText;             // the receive time as received (Windows-1252 bytes); may be empty
  std::optional<int64_t> rxUtc;        // its instant, when the text is a valid date and time
  bool rxInStationForm = false;        // rxText is axis::TimeText(*rxUtc), which the store need not keep
  std::span<const uint8_t> bytes;      // from the KISS command byte on
  int64_t place = 0;                   // its place among the frames of its source, from 0
  FrameKind kind = FrameKind::Sensor;
  std::optional<int64_t> obcSeconds;   // the on-board clock (seconds since 1970, no zone)
  std::span<const double> values;      // 11 (sensor) or 13 (power); empty for a beacon
  std::string_view beaconUtf8;         // a beacon's text
  // A copy of another archive's frames keeps them as that archive had
  // them: a frame `asItWas` is found by its own identity only (never taken
  // for another station's frame), and one with `receptionOf` is a further
  // reception of that frame (the one just copied), not a frame of its own.
  bool asItWas = false;
  const ArchivedFrame* receptionOf = nullptr;
};

// A reception of a frame other than its earliest.
struct StoredReception {
  std::optional<std::string_view> station;
  std::string_view source;
  std::string_view rxText;
  int64_t rxUtc = 0;
};

// A frame read back.
struct StoredFrame {
  std::string_view rxText;
  std::optional<int64_t> rxUtc;
  std::span<const uint8_t> bytes;
  FrameKind kind = FrameKind::Sensor;
  std::optional<int64_t> obcSeconds;
  std::span<const double> values;
  std::string_view beaconUtf8;
  std::string_view source;
  // The station, source and receive time above are those of the frame's
  // earliest reception.
  std::optional<std::string_view> station;
  // Every station that received it, sorted, each once (a reception with no
  // station given names none), and how many receptions it has in all.
  std::span<const std::string_view> stations;
  long long receptions = 1;
  // Its further receptions, in the order they came.
  std::span<const StoredReception> further;
};

// Frames that Add reported as added since the last commit but that the
// commit found already in the archive, by kind. A store that sends its
// frames to a server at the commit learns only then which were new (another
// station's writer may have put some in meanwhile).
struct FoundAtCommit {
  long long sensor = 0;
  long long power = 0;
  long long beacon = 0;
  long long Total() const { return sensor + power + beacon; }
};

// A block's place and the span of its frames, without its envelopes: all
// that finding passes needs, and a small part of what a block takes to read.
struct BlockSpan {
  FrameKind kind = FrameKind::Sensor;
  int64_t index = 0;
  int64_t count = 0;
  int64_t firstTime = 0;
  int64_t lastTime = 0;
};

// Blocks of one level whose indexes follow each other at most a given
// number of indexes apart, taken together: no gap between their frames is
// longer than that many blocks and one more, less a second. The span of a
// run is from its first frame to its last.
struct BlockRun {
  int64_t firstIndex = 0;
  int64_t lastIndex = 0;
  int64_t firstTime = 0;
  int64_t lastTime = 0;
  bool operator==(const BlockRun&) const = default;
};

// Receive instants from..to, both included; with neither, every frame, also
// those without a valid receive time (which then come first).
struct FrameRange {
  std::optional<int64_t> from;
  std::optional<int64_t> to;
  bool Unbounded() const { return !from && !to; }
};

class ArchiveStore {
 public:
  virtual ~ArchiveStore() = default;

  // The frames added from now on belong to a batch added now by `station`
  // (empty: none given)...
  virtual Status BeginBatch(std::string_view station, int64_t addedAtUtc) = 0;
  // ... and come from `source` (a file's path, or HOST:PORT).
  virtual Status BeginSource(std::string_view source) = 0;
  // Adds a frame unless the archive holds it: `added` says which. Frames are
  // durable only once committed; a transaction is opened as needed.
  virtual Status Add(const ArchivedFrame& frame, bool& added) = 0;
  virtual Status Commit() = 0;
  // Whether the open transaction holds as much as the store likes to commit
  // at once (the recorder then commits before its second is up).
  virtual bool TransactionFull() const { return false; }
  // After a Commit that succeeded: the frames of it that Add counted as
  // added but were there already.
  virtual FoundAtCommit FoundAtLastCommit() const { return {}; }

  // Every frame in `range` in order of receive instant and, within one
  // instant, in the order the frames arrived; `visit` returns false
  // to stop. What a StoredFrame points to lasts until the next visit.
  virtual Status Scan(const FrameRange& range, const std::function<bool(const StoredFrame&)>& visit) = 0;
  // The blocks of `level` (see archive_blocks.h) whose span of time meets
  // `range` (all of them when it is unbounded), of one kind or of all, in
  // order of their index and for one index by kind; `visit` returns false
  // to stop.
  virtual Status ScanBlocks(int level, const FrameRange& range, std::optional<FrameKind> kind,
                            const std::function<bool(const Block&)>& visit) = 0;
  // As ScanBlocks, the blocks' spans alone. Engines that can read a block's
  // first bytes alone answer it without reading the envelopes.
  virtual Status ScanBlockSpans(int level, const FrameRange& range, std::optional<FrameKind> kind,
                                const std::function<bool(const BlockSpan&)>& visit);
  // The runs of the blocks of `level` (of every kind) whose indexes are at
  // most `near` apart, in order; blocks that ScanBlockSpans leaves out are
  // not in any. Finding passes needs these alone: an engine that can find
  // the runs where the blocks are kept sends a few runs, not every span.
  // The interface's own answer reads every span.
  virtual Status ScanBlockRuns(int level, int64_t near, const std::function<bool(const BlockRun&)>& visit);
  // How many frames of each kind (indexed by FrameKind) have no valid
  // receive time; the interface's own answer reads them, as they come
  // first in a scan of everything.
  virtual Status FramesWithoutTime(std::array<long long, 3>& byKind);
  // How many further receptions (beyond each frame's first) the archive
  // keeps; the interface's own answer scans every frame.
  virtual Status FurtherReceptions(long long& count);
  // The station names of all batches, sorted.
  virtual Status Stations(std::vector<std::string>& stations) = 0;
  // The sources of all frames (file paths as added, HOST:PORT), sorted.
  virtual Status Sources(std::vector<std::string>& sources) = 0;
  // The engine's own check of its storage (pages, indexes): each problem it
  // finds goes to `problem` as a line of text. A failure: it could not check.
  virtual Status CheckStorage(const std::function<void(const std::string&)>& problem) = 0;
  // The frames waiting for, delivered to and refused by the servers they
  // are forwarded to (archive_outbox.h); nullptr for an engine without one.
  virtual ArchiveOutbox* Outbox() { return nullptr; }
  // A bookmark: a short text the archive keeps under `name` for the program
  // itself (where a download from a server stopped). It is set in the open
  // transaction, so it is committed with the frames added before it, or not
  // at all.
  virtual Status SetBookmark(std::string_view name, std::string_view value) {
    (void)name;
    (void)value;
    return Status::Failed("this archive keeps no bookmarks");
  }
  // The bookmark `name`, or nothing when the archive has none of that name.
  virtual Status Bookmark(std::string_view name, std::optional<std::string>& value) {
    (void)name;
    value.reset();
    return Status::Ok();
  }

  // What the archive takes up where it is kept, in bytes: what `kestavon
  // archive info` and the window's archive information report.
  virtual Status Size(long long& bytes) = 0;
  // The files the archive occupies (whether each is there now or not), which
  // no output may replace; empty for an archive kept on a server.
  virtual std::vector<std::string> Files() const = 0;

 protected:
  // ScanBlocks of `level` for an archive that keeps no blocks of it (one of
  // an older version, read as it is): the blocks of the level below merged.
  Status BlocksFromFinerLevel(int level, const FrameRange& range, std::optional<FrameKind> kind,
                              const std::function<bool(const Block&)>& visit);
};

}  // namespace kestavon::archive
