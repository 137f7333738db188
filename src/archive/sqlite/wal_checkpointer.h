// Copies an archive's committed WAL frames into the database file from a
// thread of its own, so that an add goes on reading and decoding while the
// system writes them to the disk. SQLite allows one checkpointer beside the
// writer: this one takes no lock the writer waits for (a passive checkpoint)
// and leaves alone what a reader still uses. A checkpoint that fails leaves
// the frames in the WAL, where they are as safe; the connection that closes
// the archive last copies whatever is left.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kestavon::archive {

class WalCheckpointer {
 public:
  // Checkpoints the WAL of the archive at `path`, a WAL database that exists.
  explicit WalCheckpointer(std::string path);
  // Ends the thread after the checkpoint it may be running.
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // The WAL holds `frames` frames: a checkpoint is started when they are
  // many enough.
  void Committed(int frames);

 private:
  void Run();

  std::string path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace kestavon::archive
