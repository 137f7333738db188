// A batch added to the archive as it is read: the store, the recorder that
// listens to the decoder, and each file named as the frames' source. The one
// set-up of `kestavon archive add`, the window's adds and live runs.
#pragma once

#include <memory>
#include <string>

#include "archive/archive_recorder.h"

namespace kestavon::archive {

// $XDG_DATA_HOME/kestavon/archive.sqlite, else ~/.local/share/kestavon/archive.sqlite
// with the home of UserHomeFolder (the password database's when HOME is unset).
std::string DefaultArchivePath();

// "added N frames (sensor a, power b, beacon c), M already in the archive".
std::string AddedText(const AddCounts& counts);

class BatchArchiver {
 public:
  // Opens (creates) the archive at `path` (any address OpenArchive takes)
  // for a batch by `station` (empty: none) added now. The default archive's
  // folder is made when missing.
  static Status Open(const std::string& path, const std::string& station, std::unique_ptr<BatchArchiver>& archiver,
                     WaitHooks hooks = {});

  ArchiveRecorder& Recorder() { return *recorder_; }
  ArchiveStore& Store() { return *store_; }
  // The frames from now on come from the file at `path` (kept as its
  // absolute path, so that a file added again from elsewhere is the same
  // source).
  void BeginFile(const std::string& path);
  Status Finish() { return recorder_->Finish(); }

 private:
  std::unique_ptr<ArchiveStore> store_;
  std::unique_ptr<ArchiveRecorder> recorder_;
};

}  // namespace kestavon::archive
