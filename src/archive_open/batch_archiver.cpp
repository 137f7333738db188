/*
 * Builds the archive path used when none is given, phrases a batch's counts for the user, and sets
 * up a batch for adding. Open checks the station name, opens the store through OpenArchive in
 * adding mode, makes a recorder on that store and begins its batch with the station and the
 * current time. BeginFile then names the source of the frames that follow.
 */
#include "archive_open/batch_archiver.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "archive/station_name.h"
#include "archive_open/open_archive.h"
#include "reports/system_folder.h"

namespace kestavon::archive {

std::string DefaultArchivePath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string folder;
  // Only an absolute XDG_DATA_HOME is taken. An unset, empty or relative one falls back to the
  // home folder's .local/share.
  if (data != nullptr && data[0] == '/') {
    folder = data;
  } else {
    folder = UserHomeFolder() + "/.local/share";
  }
  return folder + "/kestavon/archive.sqlite";
}

std::string AddedText(const AddCounts& counts) {
  return "added " + std::to_string(counts.Added()) + " frames (sensor " + std::to_string(counts.sensor) +
         ", power " + std::to_string(counts.power) + ", beacon " + std::to_string(counts.beacon) + "), " +
         std::to_string(counts.already) + " already in the archive";
}

Status BatchArchiver::Open(const std::string& path, const std::string& station,
                           std::unique_ptr<BatchArchiver>& archiver, WaitHooks hooks) {
  // Cleared first, so that on any failure the caller holds no archiver, not even one from an
  // earlier call.
  archiver.reset();
  if (std::string problem = StationNameProblem(station); !problem.empty()) {
    return Status::Failed(problem + "; nothing was added");
  }
  auto opened = std::make_unique<BatchArchiver>();
  // The store is opened before the recorder because the recorder is made on it. On failure the
  // archiver is never handed over.
  if (Status status = OpenArchive(path, OpenMode::Adding, opened->store_, std::move(hooks)); !status.ok()) return status;
  opened->recorder_ = std::make_unique<ArchiveRecorder>(*opened->store_);
  // The batch's time is std::time in whole seconds.
  opened->recorder_->BeginBatch(station, static_cast<int64_t>(std::time(nullptr)));
  // Handed to the caller only once the store, the recorder and the batch are all set up.
  archiver = std::move(opened);
  return Status::Ok();
}

void BatchArchiver::BeginFile(const std::string& path) {
  std::error_code ignored;
  // When absolute fails, its error is ignored and the path stays empty, so the path as given
  // becomes the source. lexically_normal drops "." and ".." segments, so "./a" and "b/../a" name
  // one source.
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored).lexically_normal();
  recorder_->BeginSource(absolute.empty() ? path : absolute.string());
}

}  // namespace kestavon::archive
