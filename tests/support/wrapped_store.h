// An archive store that hands every call to another one, for tests that
// change one answer of it (count what a scan hands out, or look like an
// archive on a server by occupying no files). ScanBlockSpans is left to the
// interface's own answer, from ScanBlocks.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_store.h"

namespace kestavon::test {

class WrappedStore : public archive::ArchiveStore {
 public:
  explicit WrappedStore(archive::ArchiveStore& inner) : inner_(inner) {}

  archive::Status BeginBatch(std::string_view station, int64_t at) override { return inner_.BeginBatch(station, at); }
  archive::Status BeginSource(std::string_view source) override { return inner_.BeginSource(source); }
  archive::Status Add(const archive::ArchivedFrame& frame, bool& added) override { return inner_.Add(frame, added); }
  archive::Status Commit() override { return inner_.Commit(); }
  archive::Status Scan(const archive::FrameRange& range,
                       const std::function<bool(const archive::StoredFrame&)>& visit) override {
    return inner_.Scan(range, visit);
  }
  archive::Status ScanBlocks(int level, const archive::FrameRange& range, std::optional<archive::FrameKind> kind,
                             const std::function<bool(const archive::Block&)>& visit) override {
    return inner_.ScanBlocks(level, range, kind, visit);
  }
  archive::Status FurtherReceptions(long long& count) override { return inner_.FurtherReceptions(count); }
  archive::Status Stations(std::vector<std::string>& stations) override { return inner_.Stations(stations); }
  archive::Status Sources(std::vector<std::string>& sources) override { return inner_.Sources(sources); }
  archive::Status CheckStorage(const std::function<void(const std::string&)>& problem) override {
    return inner_.CheckStorage(problem);
  }
  archive::Status SetBookmark(std::string_view name, std::string_view value) override {
    return inner_.SetBookmark(name, value);
  }
  archive::Status Bookmark(std::string_view name, std::optional<std::string>& value) override {
    return inner_.Bookmark(name, value);
  }
  archive::Status Size(long long& bytes) override { return inner_.Size(bytes); }
  std::vector<std::string> Files() const override { return inner_.Files(); }

 private:
  archive::ArchiveStore& inner_;
};

}  // namespace kestavon::test
