// The Archive menu.
#include "viewer/window/form1_archive.h"

#include <sys/stat.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>

#include "archive/archive_queries.h"
#include "capture/kiss_reader.h"
#include "decode/frame_decoder.h"
#include "capture/server_log_reader.h"
#include "reports/output_file.h"
#include "viewer/shared/qt_text.h"
#include "viewer/shared/user_settings.h"
#include "viewer/window/form1.h"

namespace kestavon {
namespace {

std::string ArchivePath() {
  const QString path = UserSettings().value(QStringLiteral("archive/path")).toString();
  return path.isEmpty() ? archive::DefaultArchivePath() : ToPathBytes(path);
}

QString ArchiveText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

std::string WindowArchivePath() { return ArchivePath(); }

bool KeepEveryBatchInArchive() { return UserSettings().value(QStringLiteral("archive/keep"), false).toBool(); }

void RememberKeepEveryBatchInArchive(bool keep) { UserSettings().setValue(QStringLiteral("archive/keep"), keep); }

QString OpenBatchArchiver(const std::vector<std::string>& inputs, const TelemetryState& state,
                          std::unique_ptr<archive::BatchArchiver>& archiver) {
  const std::string path = ArchivePath();
  if (IsAnyInput(path, inputs)) {
    return QStringLiteral("Archive: ") + FromPathBytes(path) + QStringLiteral(" is one of the files read; nothing was added");
  }
  const std::string station = UserSettings().value(QStringLiteral("archive/station")).toString().toStdString();
  const archive::Status status = archive::BatchArchiver::Open(path, station, state, archiver);
  return status.ok() ? QString() : QStringLiteral("Archive: ") + ArchiveText(status.error);
}

QString FinishBatchArchiver(archive::BatchArchiver& archiver) {
  const archive::Status status = archiver.Finish();
  const QString added = QStringLiteral("Archive: ") + ArchiveText(archive::AddedText(archiver.Recorder().Counts()));
  return status.ok() ? added : added + QStringLiteral("; ") + ArchiveText(status.error);
}

void Form1::BuildArchiveMenu(QMenu* menu) {
  QAction* add = menu->addAction(QStringLiteral("Add this batch to the archive"));
  add->setObjectName(QStringLiteral("MnuArchiveAdd"));
  connect(add, &QAction::triggered, this, &Form1::OnArchiveAddBatch);
  keepArchive_ = menu->addAction(QStringLiteral("Keep every batch in the archive"));
  keepArchive_->setObjectName(QStringLiteral("MnuArchiveKeep"));
  keepArchive_->setCheckable(true);
  keepArchive_->setChecked(KeepEveryBatchInArchive());
  connect(keepArchive_, &QAction::toggled, this, &Form1::OnArchiveKeepToggled);
  QAction* info = menu->addAction(QStringLiteral("Archive information…"));
  info->setObjectName(QStringLiteral("MnuArchiveInfo"));
  connect(info, &QAction::triggered, this, &Form1::OnArchiveInfo);
  QAction* plots = menu->addAction(QStringLiteral("Plots of the archive…"));
  plots->setObjectName(QStringLiteral("MnuArchivePlots"));
  connect(plots, &QAction::triggered, this, &Form1::OnArchivePlots);
}

void Form1::OnArchiveKeepToggled(bool keep) { RememberKeepEveryBatchInArchive(keep); }

void Form1::OnArchiveAddBatch() {
  if (RefuseDuringLoad()) return;
  if (batchInputs_.empty() || lastBatch_.files.empty()) {
    statusLine_->setText(QStringLiteral("no input file"));
    return;
  }
  // The batch is read again into telemetry of its own: the window's records
  // stay as they are.
  auto state = std::make_unique<TelemetryState>();
  std::unique_ptr<archive::BatchArchiver> archiver;
  if (const QString problem = OpenBatchArchiver(batchInputs_, *state, archiver); !problem.isEmpty()) {
    statusLine_->setText(problem);
    return;
  }
  FrameDecoder decoder(*state, forms_);
  const ListeningTo archiving(decoder, &archiver->Recorder());
  for (const FileSummary& file : lastBatch_.files) {
    if (!file.read) continue;
    archiver->BeginFile(file.path);
    if (file.kind == CaptureKind::ServerLog) {
      ReadServerLog(file.path, decoder);
    } else {
      ReadKissFile(file.path, decoder);
    }
  }
  statusLine_->setText(FinishBatchArchiver(*archiver));
}

void Form1::OnArchiveInfo() {
  const std::string path = ArchivePath();
  std::unique_ptr<archive::SqliteArchiveStore> store;
  archive::Status status = archive::SqliteArchiveStore::Open(path, archive::OpenMode::Reading, store);
  archive::ArchiveSummary summary;
  if (status.ok()) status = archive::Summarize(*store, archive::kDefaultPassGapSeconds, summary);
  if (!status.ok()) {
    messageBox_(ArchiveText(status.error));
    return;
  }
  struct stat info {};
  const long long bytes = ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
  messageBox_(FromPathBytes(path) + QStringLiteral("\n\n") + ArchiveText(archive::InfoText(summary, bytes)));
}

}  // namespace kestavon
