#include "archive_open/archive_sharing.h"

#include <charconv>
#include <string_view>
#include <ctime>

#include "archive/archive_copy.h"
#include "archive/server_address.h"
#include "archive_open/open_archive.h"

namespace kestavon::archive {
namespace {

// How far before the confirmed instant a round reads again. A frame of the
// confirmed second may have been committed after the round that confirmed
// it, and a station's clock may step back a little; what the shared archive
// holds already is stored once however often it is sent. The first round of
// a run looks further back.
constexpr int64_t kRoundOverlapSeconds = 5;
constexpr int64_t kStartOverlapSeconds = 60;

std::optional<int64_t> ParseInstant(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

}  // namespace

std::string ArchiveSharing::BookmarkName(const std::string& shared) {
  return "shared:" + AddressForMessages(shared);
}

ArchiveSharing::ArchiveSharing(std::unique_ptr<ArchiveStore> station, std::string shared, Options options, Say say)
    : station_(std::move(station)),
      shared_(std::move(shared)),
      shown_(AddressForMessages(shared_)),
      options_(options),
      say_(std::move(say)) {}

Status ArchiveSharing::Start(const std::string& station, const std::string& shared, Options options, Say say,
                             std::unique_ptr<ArchiveSharing>& sharing) {
  sharing.reset();
  std::unique_ptr<ArchiveStore> stationStore;
  if (Status opened = OpenArchive(station, OpenMode::Adding, stationStore); !opened.ok()) return opened;
  std::optional<std::string> bookmark;
  if (Status read = stationStore->Bookmark(BookmarkName(shared), bookmark); !read.ok()) return read;
  sharing.reset(new ArchiveSharing(std::move(stationStore), shared, options, std::move(say)));
  sharing->confirmed_ = ParseInstant(bookmark);
  sharing->thread_ = std::thread([s = sharing.get()] { s->Run(); });
  return Status::Ok();
}

ArchiveSharing::~ArchiveSharing() { Finish(std::chrono::milliseconds(0)); }

void ArchiveSharing::Finish(std::chrono::milliseconds patience) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    finishing_ = true;
    deadline_ = std::chrono::steady_clock::now() + patience;
  }
  wake_.notify_all();
  thread_.join();
}

void ArchiveSharing::Nudge() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    nudged_ = true;
  }
  wake_.notify_all();
}

AddCounts ArchiveSharing::Shared() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return shared_counts_;
}

bool ArchiveSharing::LastRoundFailed() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return lastFailed_;
}

void ArchiveSharing::Run() {
  bool ok = true;
  bool first = true;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!first) {
        const auto wait = ok ? options_.interval : options_.retry;
        wake_.wait_for(lock, wait, [&] { return finishing_ || (ok && nudged_); });
      }
      nudged_ = false;
      // The last round: one more when the server answered the one before
      // and there is time left; never a wait for an absent server.
      if (finishing_ && (!ok || std::chrono::steady_clock::now() >= deadline_)) return;
    }
    first = false;
    ok = Round();
    const std::lock_guard<std::mutex> lock(mutex_);
    lastFailed_ = !ok;
    if (finishing_) return;
  }
}

bool ArchiveSharing::Round() {
  std::string failure;
  if (!target_) {
    if (Status opened = OpenArchive(shared_, OpenMode::Adding, target_); !opened.ok()) {
      target_.reset();
      failure = opened.error;
      // The frames are not lost but wait, which the line says instead.
      constexpr std::string_view kNothingAdded = "; nothing was added";
      if (failure.ends_with(kNothingAdded)) failure.resize(failure.size() - kNothingAdded.size());
    }
  }
  if (target_) {
    const bool starting = !lastFailure_.empty() || shared_counts_.Added() + shared_counts_.already == 0;
    FrameRange range;
    if (confirmed_) range.from = *confirmed_ - (starting ? kStartOverlapSeconds : kRoundOverlapSeconds);
    AddCounts counts;
    std::optional<int64_t> newest;
    const Status copied = CopyFrames(*station_, *target_, static_cast<int64_t>(std::time(nullptr)), counts, range, &newest);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      shared_counts_.sensor += counts.sensor;
      shared_counts_.power += counts.power;
      shared_counts_.beacon += counts.beacon;
      shared_counts_.already += counts.already;
    }
    if (newest && (!confirmed_ || *newest > *confirmed_)) {
      // Kept with the station's frames: what the shared archive confirmed
      // survives a restart of either side.
      Status kept = station_->SetBookmark(BookmarkName(shared_), std::to_string(*newest));
      if (kept.ok()) kept = station_->Commit();
      if (kept.ok()) confirmed_ = newest;
    }
    if (!copied.ok()) {
      failure = copied.error;
      // A link that failed is made afresh in the next round.
      target_.reset();
    }
  }
  if (failure.empty()) {
    if (!lastFailure_.empty()) say_("the shared archive " + shown_ + " answers again; the frames that waited go now");
    lastFailure_.clear();
    return true;
  }
  // Said once per kind of failure, not at every try of an outage.
  if (failure != lastFailure_) say_(failure + "; the frames wait in the station's archive and go when it answers");
  lastFailure_ = failure;
  return false;
}

}  // namespace kestavon::archive
