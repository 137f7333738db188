#include "archive/sqlite/wal_checkpointer.h"

#include "archive/sqlite/sqlite_db.h"

namespace kestavon::archive {
namespace {

// A checkpoint copies at least this many frames (16 KiB pages): fewer, larger
// checkpoints flush the disk less often.
constexpr int kFramesPerCheckpoint = 2048;

}  // namespace

WalCheckpointer::WalCheckpointer(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}

WalCheckpointer::~WalCheckpointer() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void WalCheckpointer::Committed(int frames) {
  if (frames < kFramesPerCheckpoint) return;
  {
    const std::lock_guard lock(mutex_);
    due_ = true;
  }
  wake_.notify_one();
}

void WalCheckpointer::Run() {
  sqlite3* db = nullptr;
  // Without a connection of its own nothing is checkpointed here: the
  // writer's close does it all.
  if (sqlite3_open_v2(sqlite::PlainFileName(path_).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    db = nullptr;
  }
  if (db != nullptr) sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return due_ || stop_; });
    if (stop_) break;
    due_ = false;
    lock.unlock();
    if (db != nullptr) sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    lock.lock();
  }
  lock.unlock();
  sqlite3_close_v2(db);
}

}  // namespace kestavon::archive
