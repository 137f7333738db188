// Reading files into the window: the open commands, dropped files and the
// batch.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "viewer/shared/qt_text.h"
#include "viewer/window/form1_archive.h"
#include "viewer/window/channel_cells.h"
#include "viewer/window/form1.h"
#include "viewer/window/load_view.h"
#include "viewer/window/load_summary.h"
#include "viewer/window/recent_batches.h"
#include "viewer/window/status_line.h"

namespace kestavon {

// Labels and values are cleared before the dialog opens, so a cancelled or failed dialog still
// leaves the window emptied. Only a real selection reaches DisconnectBeforeFiles, so cancelling
// keeps a live connection open.
void Form1::OpenCaptureFiles(const QString& filterText, CaptureKind kind) {
  // Events processed during a batch may bring a second open command: it is
  // not started, the running batch goes on.
  if (Loading()) return;
  SetChannelLabels();
  ClearValues();
  const OpenDialogOutcome outcome = openDialog_(filterText);
  switch (outcome.kind) {
    case OpenDialogOutcome::Kind::Cancelled:
    case OpenDialogOutcome::Kind::Failed:
      return;
    case OpenDialogOutcome::Kind::TooLong:
      messageBox_(QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
      return;
    case OpenDialogOutcome::Kind::Selected:
      break;
  }
  DisconnectBeforeFiles();
  // The next dialog starts where these files were chosen.
  RememberOpenFolder(QFileInfo(FromPathBytes(outcome.paths.front())).absolutePath());
  // Every file chosen in one dialog is read as the same capture kind, the one the menu command
  // passed in.
  const auto kindOf = [kind](const std::string&) { return kind; };
  // The paths are sorted once, so the recent-batches menu and the reading order list the files in
  // the same order.
  std::vector<std::string> sorted = SortedPaths(outcome.paths);
  RememberRecent(sorted, kindOf);
  RunBatch(sorted, kindOf);
}

// This path serves dropped files and the recent menu. It has no dialog, and a batch is only
// remembered when rememberBatches_ is set.
void Form1::OpenFiles(std::vector<std::string> paths,
                      std::function<CaptureKind(const std::string&)> kindOf) {
  if (Loading()) return;
  SetChannelLabels();
  ClearValues();
  DisconnectBeforeFiles();
  std::vector<std::string> sorted = SortedPaths(std::move(paths));
  if (rememberBatches_) RememberRecent(sorted, kindOf);
  RunBatch(sorted, std::move(kindOf));
}

void Form1::RememberRecent(const std::vector<std::string>& paths,
                           const std::function<CaptureKind(const std::string&)>& kindOf) {
  RecentBatch batch;
  for (const std::string& path : paths) batch.emplace_back(path, kindOf(path));
  RememberBatch(batch);
  ShowRecentBatches();
}

// The menu is rebuilt from scratch each time. With three stored batches it gets items "&1 …" to
// "&3 …", named MnuRecent1 to MnuRecent3. The number doubles as the keyboard accelerator.
void Form1::ShowRecentBatches() {
  recentMenu_->clear();
  const std::vector<RecentBatch> batches = RecentBatches();
  int number = 0;
  for (const RecentBatch& batch : batches) {
    ++number;
    QAction* action = recentMenu_->addAction(QStringLiteral("&%1 ").arg(number) + RecentBatchText(batch));
    action->setObjectName(QStringLiteral("MnuRecent%1").arg(number));
    QStringList names;
    for (const auto& file : batch) names << FromPathBytes(file.first);
    action->setToolTip(names.join(QLatin1Char('\n')));
    // `batch` is copied into both lambdas, so the paths outlive the clear() that the next rebuild
    // of this menu does.
    connect(action, &QAction::triggered, this, [this, batch] {
      // Read once the menu is closed: reading rebuilds this menu, action and
      // all.
      QTimer::singleShot(0, this, [this, batch] {
        std::vector<std::string> paths;
        for (const auto& file : batch) paths.push_back(file.first);
        // Each path gets the kind stored with it, taken from the first matching entry. A path not
        // found in the batch falls back to KindByName.
        OpenFiles(paths, [batch](const std::string& path) {
          for (const auto& file : batch) {
            if (file.first == path) return file.second;
          }
          return KindByName(path);
        });
      });
    });
  }
  recentMenu_->setToolTipsVisible(true);
  recentMenu_->menuAction()->setEnabled(!batches.empty());
}

// RunBatch lists the files, opens the archiver if asked, and reads everything through ReadBatch
// with the load link bracketing the read. It then ends the archive, and either quits, refreshes
// after a cancel, or only summarises.
void Form1::RunBatch(const std::vector<std::string>& sortedPaths,
                     std::function<CaptureKind(const std::string&)> kindOf) {
  fileList_->clear();
  batchInputs_ = sortedPaths;
  for (const std::string& path : sortedPaths) fileList_->addItem(FromPathBytes(path));
  // With "Keep every batch in the archive" the frames go to the archive as
  // they are read.
  std::unique_ptr<archive::BatchArchiver> archiver;
  QString archiveProblem;
  if (keepArchive_ != nullptr && keepArchive_->isChecked()) {
    archiveProblem = OpenBatchArchiver(sortedPaths, archiver);
  }
  // `archiving` stays in scope until the function returns, which covers ReadBatch and
  // FinishBatchArchiver. A null recorder is passed when no archiver was opened.
  const ListeningTo archiving(decoder_, archiver ? &archiver->Recorder() : nullptr);
  BatchSteps steps;
  // BeginFile runs just before a file's kind is asked for, so the archiver learns each file's path
  // before its frames arrive.
  steps.kindOf = [&archiver, kindOf = std::move(kindOf)](const std::string& path) {
    if (archiver) archiver->BeginFile(path);
    return kindOf(path);
  };
  steps.fileStarting = [this](const std::string& path) { load_->FileStarting(path); };
  steps.progress = [this](const LoadProgress& at) { return load_->Progress(at); };
  steps.afterFile = [this] {
    load_->ShowPendingBeacon();
    RefreshAfterLoad();
  };
  load_->BeginLoad();
  lastBatch_ = ReadBatch(sortedPaths, decoder_, currentFile_, steps);
  load_->EndLoad();
  // When an archiver exists, the text from finishing it replaces any text from opening it.
  if (archiver) archiveProblem = FinishBatchArchiver(*archiver);
  if (lastBatch_.stopped || (lastBatch_.cancelled && load_->StopRequested())) load_->SetBusyPointer(false);
  // A stop request quits before the summary, so nothing more is shown in a window that is ending.
  if (lastBatch_.cancelled && load_->StopRequested()) {
    // Exit or the window's close during the load: the program ends now.
    quit_();
    return;
  }
  // Cancel: the window shows what was read before it.
  if (lastBatch_.cancelled) RefreshAfterLoad();
  ShowLoadSummary();
  if (lastBatch_.cancelled) statusLine_->setText(CancelledStatusText(lastBatch_, sortedPaths.size()));
  // Set last, so an archive problem replaces the cancelled text in the status line.
  if (!archiveProblem.isEmpty()) statusLine_->setText(archiveProblem);
}

void Form1::ShowLoadSummary() {
  statusLine_->SetDetails(LoadSummaryText(lastBatch_));
  const QString notice = LoadNoticeText(lastBatch_);
  if (!notice.isEmpty()) notice_(notice);
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  // Drags are refused while a batch is read, so no second batch can start from a drop.
  if (!Loading() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Non-local URLs are skipped. If none are left, the drop is not accepted and nothing is read.
    if (url.isLocalFile()) paths.push_back(ToPathBytes(url.toLocalFile()));
  }
  if (paths.empty()) return;
  event->acceptProposedAction();
  // Read after the drop has finished, like a command from the menu.
  QTimer::singleShot(0, this, [this, paths] {
    OpenFiles(paths, [](const std::string& path) { return KindByName(path); });
  });
}

}  // namespace kestavon
