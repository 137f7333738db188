// What the window remembers between runs about the files it opened: the
// folder the open dialogs start in and the last batches read, for File →
// Recent batches. Kept in the user's own settings
// (~/.config/kestavon/kestavon.ini), never in conf.ini, which the user
// writes and the program only reads.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture_batch.h"

namespace kestavon {

// One batch as it was read: every file (file-system bytes) with its reader.
using RecentBatch = std::vector<std::pair<std::string, CaptureKind>>;

inline constexpr int kRecentBatchCount = 8;

// The folder the open dialogs start in: the one files were last chosen from,
// empty before the first choice or when it is gone.
QString LastOpenFolder();
void RememberOpenFolder(const QString& folder);

// The last batches read, the newest first, at most kRecentBatchCount. A batch
// any of whose files no longer exists (or is no regular file) is dropped from
// the list for good.
std::vector<RecentBatch> RecentBatches();
// Puts `batch` first; the same batch read before moves up instead of
// appearing twice.
void RememberBatch(const RecentBatch& batch);

// The menu text of a batch: its first file's name, and how many more there
// are ("pass1.kss", "day1.log and 2 more").
QString RecentBatchText(const RecentBatch& batch);

}  // namespace kestavon
