/*
 * Keeps the last open folder and the recent batch list in the user's settings. The batch list is
 * stored as an array named recent: each entry holds a list of file paths as raw bytes and a
 * parallel byte string with one reader letter per file. StoredBatches and StoreBatches convert
 * between that form and RecentBatch vectors. RecentBatches prunes batches with a missing file and
 * writes the list back only when it dropped one; RememberBatch moves a batch to the front and caps
 * the list at kRecentBatchCount.
 */
#include "viewer/window/recent_batches.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariantList>
#include <sys/stat.h>

#include "capture/path_parts.h"
#include "viewer/shared/qt_text.h"
#include "viewer/shared/user_settings.h"

namespace kestavon {
namespace {

bool IsRegularFile(const std::string& path) {
  // stat follows symbolic links, so a link to a regular file counts as present.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A reader as one letter of the stored text: K for KISS, L for a server log.
char ReaderLetter(CaptureKind kind) { return kind == CaptureKind::ServerLog ? 'L' : 'K'; }

std::vector<RecentBatch> StoredBatches(QSettings& settings) {
  std::vector<RecentBatch> batches;
  const int count = settings.beginReadArray(QStringLiteral("recent"));
  // Reading stops once kRecentBatchCount entries are kept, so any further entries in the file are
  // ignored.
  for (int i = 0; i < count && static_cast<int>(batches.size()) < kRecentBatchCount; ++i) {
    settings.setArrayIndex(i);
    const QVariantList files = settings.value(QStringLiteral("files")).toList();
    const QByteArray readers = settings.value(QStringLiteral("readers")).toByteArray();
    // An entry whose reader letters do not pair one to one with its files is skipped, not guessed
    // at.
    if (files.isEmpty() || readers.size() != files.size()) continue;  // not written by this program
    RecentBatch batch;
    for (qsizetype k = 0; k < files.size(); ++k) {
      batch.emplace_back(files[k].toByteArray().toStdString(),
                         readers[k] == 'L' ? CaptureKind::ServerLog : CaptureKind::Kiss);
    }
    batches.push_back(std::move(batch));
  }
  settings.endArray();
  return batches;
}

void StoreBatches(QSettings& settings, const std::vector<RecentBatch>& batches) {
  // The old array is removed first, so that entries beyond the new count do not stay behind in the
  // file.
  settings.remove(QStringLiteral("recent"));
  settings.beginWriteArray(QStringLiteral("recent"), static_cast<int>(batches.size()));
  for (size_t i = 0; i < batches.size(); ++i) {
    settings.setArrayIndex(static_cast<int>(i));
    QVariantList files;
    QByteArray readers;
    for (const auto& [path, kind] : batches[i]) {
      // As bytes: a file name need not be valid in any encoding.
      files << QByteArray::fromStdString(path);
      readers.append(ReaderLetter(kind));
    }
    settings.setValue(QStringLiteral("files"), files);
    settings.setValue(QStringLiteral("readers"), readers);
  }
  settings.endArray();
}

}  // namespace

QString LastOpenFolder() {
  const QString folder = UserSettings().value(QStringLiteral("files/lastFolder")).toString();
  // A stored folder that no longer exists as a directory gives an empty string, and the dialog
  // then picks its own start.
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberOpenFolder(const QString& folder) {
  UserSettings().setValue(QStringLiteral("files/lastFolder"), folder);
}

std::vector<RecentBatch> RecentBatches() {
  QSettings settings = UserSettings();
  const std::vector<RecentBatch> stored = StoredBatches(settings);
  std::vector<RecentBatch> present;
  for (const RecentBatch& batch : stored) {
    const bool allThere = std::all_of(batch.begin(), batch.end(), [](const auto& file) { return IsRegularFile(file.first); });
    if (allThere) present.push_back(batch);
  }
  // The list is written back only when something was dropped, so an unchanged list leaves the file
  // untouched.
  if (present.size() != stored.size()) StoreBatches(settings, present);
  return present;
}

void RememberBatch(const RecentBatch& batch) {
  if (batch.empty()) return;
  QSettings settings = UserSettings();
  std::vector<RecentBatch> batches = StoredBatches(settings);
  // Equality compares every path and reader in order, so the same files with another reader or in
  // another order count as a different batch.
  std::erase(batches, batch);
  batches.insert(batches.begin(), batch);
  if (batches.size() > static_cast<size_t>(kRecentBatchCount)) batches.resize(kRecentBatchCount);
  StoreBatches(settings, batches);
}

QString RecentBatchText(const RecentBatch& batch) {
  if (batch.empty()) return QString();
  const QString name = FromPathBytes(LastComponent(batch.front().first));
  // For example, three files whose first is /data/pass1.kss give "pass1.kss and 2 more".
  return batch.size() == 1 ? name : QStringLiteral("%1 and %2 more").arg(name).arg(batch.size() - 1);
}

}  // namespace kestavon
