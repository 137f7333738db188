/*
 * Runs each Find on a thread that opens the archive for reading, collects its pass spans and posts
 * the answer to the receiver's thread. generation_ and finding_, touched only on that thread, let
 * a later Find or Forget void an earlier answer; closing_, under mutex_, stops any posting once
 * the destructor has begun.
 */
#include "viewer/plots/pass_finder.h"

#include <memory>

#include "archive_open/open_archive.h"
#include "archive/archive_store.h"

namespace kestavon::plots_window {

PassFinder::PassFinder(QObject* receiver, Found found) : receiver_(receiver), found_(std::move(found)) {}

PassFinder::~PassFinder() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  if (thread_.joinable()) thread_.join();
}

void PassFinder::Find(const std::string& path) {
  // Joining first keeps at most one finding thread.
  if (thread_.joinable()) thread_.join();
  const int generation = ++generation_;
  finding_ = true;
  thread_ = std::thread([this, path, generation] {
    std::vector<archive::PassSpan> passes;
    std::unique_ptr<archive::ArchiveStore> store;
    archive::Status status = archive::OpenArchive(path, archive::OpenMode::Reading, store);
    if (status.ok()) status = archive::FindPassSpans(*store, archive::kDefaultPassGapSeconds, passes);
    store.reset();
    const QString failure = status.ok() ? QString() : QStringLiteral("Archive: ") + QString::fromStdString(status.error);
    // Posted while the receiver is certainly there: it waits for this
    // thread before it goes, and Qt drops what is posted to it then.
    const std::lock_guard lock(mutex_);
    if (closing_) return;
    QMetaObject::invokeMethod(
        receiver_,
        [this, generation, passes = std::move(passes), failure]() mutable {
          // A later Find has raised the generation, or Forget has cleared finding_.
          if (generation != generation_ || !finding_) return;
          finding_ = false;
          found_(std::move(passes), failure);
        },
        Qt::QueuedConnection);
  });
}

void PassFinder::Forget() {
  ++generation_;
  finding_ = false;
}

}  // namespace kestavon::plots_window
