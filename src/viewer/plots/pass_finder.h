// Finds an archive's passes on a thread of its own, so that a window draws
// the archive's plot before its pass list is in: on a server, finding the
// passes of a large archive takes longer than drawing it. The passes (or
// why they could not be found) come to `found` on the thread of `receiver`,
// unless a later Find or Forget came first.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_queries.h"

namespace kestavon::plots_window {

class PassFinder {
 public:
  using Found = std::function<void(std::vector<archive::PassSpan> passes, const QString& failure)>;
  // `receiver` must outlive the finder.
  PassFinder(QObject* receiver, Found found);
  // Waits for a finding under way (a query cannot be cut short); its answer
  // is dropped.
  ~PassFinder();
  PassFinder(const PassFinder&) = delete;
  PassFinder& operator=(const PassFinder&) = delete;

  // Finds the passes of the archive at `path` over a connection of its own.
  // A finding under way is waited for first and its answer dropped.
  void Find(const std::string& path);
  // Drops the answer of a finding under way.
  void Forget();
  // True from Find until its answer has come to `found` or been dropped.
  bool Finding() const { return finding_; }

 private:
  QObject* receiver_;
  Found found_;
  std::thread thread_;
  int generation_ = 0;  // of the latest Find, on the receiver's thread
  bool finding_ = false;
  std::mutex mutex_;
  bool closing_ = false;  // under mutex_: the receiver may be on its way out
};

}  // namespace kestavon::plots_window
