// The Archive menu.
#include "viewer/window/form1_archive.h"
#include "viewer/window/archive_info_window.h"

#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <map>

#include "archive/archive_queries.h"
#include "archive/station_name.h"
#include "archive_open/open_archive.h"
#include "decode/frame_decoder.h"
#include "reports/output_file.h"
#include "viewer/shared/qt_text.h"
#include "viewer/shared/user_settings.h"
#include "viewer/window/form1.h"
#include "viewer/window/forwarding_dialog.h"
#include "viewer/window/load_view.h"
#include "viewer/window/window_forwarding.h"

namespace kestavon {
namespace {

// The `archive/path` setting when it is set and not empty, else the archive library's default
// path; the setting's text goes through ToPathBytes to become the path the archive calls take.
std::string ArchivePath() {
  const QString path = UserSettings().value(QStringLiteral("archive/path")).toString();
  return path.isEmpty() ? archive::DefaultArchivePath() : ToPathBytes(path);
}

// The archive's texts (errors, counts of what was added) are read as UTF-8 with their full length,
// for the status line and message boxes.
QString ArchiveText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

std::string WindowArchivePath() { return ArchivePath(); }

// An unset key reads as false, so a new settings file keeps no batch until the user ticks the
// item.
bool KeepEveryBatchInArchive() { return UserSettings().value(QStringLiteral("archive/keep"), false).toBool(); }

void RememberKeepEveryBatchInArchive(bool keep) { UserSettings().setValue(QStringLiteral("archive/keep"), keep); }

// The path check comes before Open, so a batch that reads the archive file itself leaves the
// archive untouched. After a successful open, the caller reads the result of
// FollowForwardedServers on the new store as the outcome.
QString OpenBatchArchiver(const std::vector<std::string>& inputs, std::unique_ptr<archive::BatchArchiver>& archiver) {
  const std::string path = ArchivePath();
  if (IsAnyInput(path, inputs)) {
    return QStringLiteral("Archive: ") + FromPathBytes(path) + QStringLiteral(" is one of the files read; nothing was added");
  }
  // A name with control characters (kestavon.ini edited by hand) is
  // refused by the archiver, and said.
  const std::string station = WindowStationName().toStdString();
  // The station name is read at each open, so a name set through Station name applies from the
  // next add on.
  const archive::Status status = archive::BatchArchiver::Open(path, station, archiver);
  if (!status.ok()) return QStringLiteral("Archive: ") + ArchiveText(status.error);
  // With forwarding on, the frames enter the outbox as they are added.
  return FollowForwardedServers(archiver->Store());
}

// Finish runs first; the recorder's counts are reported even when it fails, with its error after a
// semicolon. Example: a cancelled add reads "Archive: cancelled; " followed by the added text.
QString FinishBatchArchiver(archive::BatchArchiver& archiver, bool cancelled) {
  const archive::Status status = archiver.Finish();
  const QString added = QStringLiteral("Archive: ") + (cancelled ? QStringLiteral("cancelled; ") : QString()) +
                        ArchiveText(archive::AddedText(archiver.Recorder().Counts()));
  return status.ok() ? added : added + QStringLiteral("; ") + ArchiveText(status.error);
}

// Trimmed on reading as well, so spaces around a hand-edited value never reach the archive.
QString WindowStationName() { return UserSettings().value(QStringLiteral("archive/station")).toString().trimmed(); }

// The trimmed name is checked before anything is stored, so a refused name leaves the setting as
// it was. An empty name removes the key rather than storing an empty value.
QString RememberWindowStationName(const QString& name) {
  const QString trimmed = name.trimmed();
  if (const std::string problem = archive::StationNameProblem(trimmed.toStdString()); !problem.empty()) {
    return ArchiveText(problem) + QStringLiteral("; it was not changed");
  }
  if (trimmed.isEmpty()) {
    UserSettings().remove(QStringLiteral("archive/station"));
  } else {
    UserSettings().setValue(QStringLiteral("archive/station"), trimmed);
  }
  return {};
}

void Form1::BuildArchiveMenu(QMenu* menu) {
  QAction* add = menu->addAction(QStringLiteral("A&dd this batch to the archive"));
  add->setObjectName(QStringLiteral("MnuArchiveAdd"));
  connect(add, &QAction::triggered, this, &Form1::OnArchiveAddBatch);
  keepArchive_ = menu->addAction(QStringLiteral("&Keep every batch in the archive"));
  keepArchive_->setObjectName(QStringLiteral("MnuArchiveKeep"));
  keepArchive_->setCheckable(true);
  // Checked before the toggled signal is connected, so setting the starting state writes nothing
  // back.
  keepArchive_->setChecked(KeepEveryBatchInArchive());
  connect(keepArchive_, &QAction::toggled, this, &Form1::OnArchiveKeepToggled);
  QAction* station = menu->addAction(QStringLiteral("&Station name…"));
  station->setObjectName(QStringLiteral("MnuArchiveStation"));
  connect(station, &QAction::triggered, this, &Form1::OnArchiveStation);
  QAction* info = menu->addAction(QStringLiteral("Archive &information…"));
  info->setObjectName(QStringLiteral("MnuArchiveInfo"));
  connect(info, &QAction::triggered, this, &Form1::OnArchiveInfo);
  QAction* forwarding = menu->addAction(QStringLiteral("&Forwarding…"));
  forwarding->setObjectName(QStringLiteral("MnuArchiveForwarding"));
  connect(forwarding, &QAction::triggered, this, &Form1::OnArchiveForwarding);
  QAction* plots = menu->addAction(QStringLiteral("&Plots of the archive…"));
  plots->setObjectName(QStringLiteral("MnuArchivePlots"));
  connect(plots, &QAction::triggered, this, &Form1::OnArchivePlots);
}

void Form1::OnArchiveKeepToggled(bool keep) { RememberKeepEveryBatchInArchive(keep); }

// When askText_ is set it replaces the dialog; an empty optional from either way means the user
// cancelled, and nothing changes.
void Form1::OnArchiveStation() {
  const QString label = QStringLiteral("The receiving station's name, kept with the frames\n"
                                       "this window adds to the archive (empty for none):");
  std::optional<QString> answer;
  if (askText_) {
    answer = askText_(label, WindowStationName());
  } else {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Station name"), label, QLineEdit::Normal,
                                               WindowStationName(), &ok);
    if (ok) answer = text;
  }
  if (!answer) return;
  if (const QString refused = RememberWindowStationName(*answer); !refused.isEmpty()) {
    // The refusal starts with a capital and ends with a full stop here. Example: "x; it was not
    // changed" is shown as "X; it was not changed."
    messageBox_(refused.left(1).toUpper() + refused.mid(1) + QLatin1Char('.'));
    return;
  }
  // Read back from the settings, so the status line shows the name as stored, trimmed or removed.
  const QString name = WindowStationName();
  statusLine_->setText(name.isEmpty() ? QStringLiteral("Archive: no station name")
                                      : QStringLiteral("Archive: station name ") + name);
}

void Form1::OnArchiveAddBatch() {
  if (RefuseDuringLoad()) return;
  // Both the batch's inputs and the summary of its last read are needed; either empty means
  // nothing to add.
  if (batchInputs_.empty() || lastBatch_.files.empty()) {
    statusLine_->setText(QStringLiteral("no input file"));
    return;
  }
  // The files of the batch that were read, with the readers they had.
  std::vector<std::string> paths;
  std::map<std::string, CaptureKind> kinds;
  for (const FileSummary& file : lastBatch_.files) {
    // Files the window could not read are left out of the add.
    if (!file.read) continue;
    paths.push_back(file.path);
    // Each path keeps the reader kind it had; a path missing from the map falls back to KindByName
    // in kindOf.
    kinds[file.path] = file.kind;
  }
  // The batch is read again into telemetry of its own: the window's records
  // stay as they are.
  auto state = std::make_unique<TelemetryState>();
  // The archive is opened only after the paths are gathered; a refusal or failed open leaves the
  // window as it was.
  std::unique_ptr<archive::BatchArchiver> archiver;
  if (const QString problem = OpenBatchArchiver(batchInputs_, archiver); !problem.isEmpty()) {
    statusLine_->setText(problem);
    return;
  }
  FrameDecoder decoder(*state, forms_);
  const ListeningTo archiving(decoder, &archiver->Recorder());
  // Read as a load is, with its progress bar and Cancel: the window goes on
  // answering, and nothing else reads or writes meanwhile.
  BatchSteps steps;
  steps.kindOf = [&](const std::string& path) {
    // BeginFile is called as each file's reader is asked for, so its frames are added under that
    // file's path.
    archiver->BeginFile(path);
    const auto kind = kinds.find(path);
    return kind == kinds.end() ? KindByName(path) : kind->second;
  };
  steps.fileStarting = [this](const std::string& path) { load_->FileStarting(path); };
  // A failed write ends the reading: nothing more could be added.
  steps.progress = [this, &archiver](const LoadProgress& at) {
    // False ends the reading: either the load's Cancel or a write failure already held by the
    // recorder.
    return load_->Progress(at) && archiver->Recorder().Failure().ok();
  };
  const QString position = positionField_->text();  // a log's line counter passes through it
  std::string reading;  // the window's current file stays what it was
  load_->BeginLoad();
  const BatchOutcome outcome = ReadBatch(paths, decoder, reading, steps);
  load_->EndLoad();
  load_->SetBusyPointer(false);
  positionField_->setText(position);
  // What was added before a Cancel is kept, committed, and said.
  const bool cancelled = outcome.cancelled && archiver->Recorder().Failure().ok();
  QString text = FinishBatchArchiver(*archiver, cancelled);
  // Each file of the batch that could not be read this time is named after the added counts.
  for (const FileSummary& file : outcome.files) {
    if (!file.read) text += QStringLiteral("; cannot read ") + FromPathBytes(file.path);
  }
  statusLine_->setText(text);
  // Exit or the window's close during the add: the program ends now.
  if (outcome.cancelled && load_->StopRequested()) quit_();
}

// Opens the archive for reading, summarizes it with the default pass gap, then asks its size; the
// first failure stops the chain, so the store is used only after a successful open, and the error
// goes to a message box.
void Form1::OnArchiveInfo() {
  const std::string path = ArchivePath();
  std::unique_ptr<archive::ArchiveStore> store;
  archive::Status status = archive::OpenArchive(path, archive::OpenMode::Reading, store);
  archive::ArchiveSummary summary;
  if (status.ok()) status = archive::Summarize(*store, archive::kDefaultPassGapSeconds, summary);
  // The size as `kestavon archive info` reports it: the store's own answer.
  long long bytes = 0;
  if (status.ok()) status = store->Size(bytes);
  if (!status.ok()) {
    messageBox_(ArchiveText(status.error));
    return;
  }
  // One window at a time, with what the archive holds now.
  delete findChild<ArchiveInfoWindow*>(QStringLiteral("ArchiveInfo"), Qt::FindDirectChildrenOnly);
  auto* window = new ArchiveInfoWindow(ArchiveInfoRows(path, summary, bytes), this);
  // Deleted on close, so a later call finds only a window still open.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

void Form1::OnArchiveForwarding() {
  if (!forwardingDialog_) {
    // The path is asked for each time, so a changed `archive/path` setting shows in the dialog;
    // the second callback kicks the window's forwarding.
    forwardingDialog_ = new ForwardingDialog([] { return ArchivePath(); }, [this] { forwarding_->Kick(); }, this);
    forwardingDialog_->setAttribute(Qt::WA_DeleteOnClose);
    // Queued: Refresh runs from the event loop after Changed is emitted, not inside the emission.
    connect(forwarding_->Forwarding(), &WindowForwarding::Changed, forwardingDialog_.data(), &ForwardingDialog::Refresh,
            Qt::QueuedConnection);
  }
  // An existing dialog is only brought to the front and given the focus.
  forwardingDialog_->show();
  forwardingDialog_->raise();
  forwardingDialog_->activateWindow();
}

ForwardingDialog* Form1::Forwarding() const { return forwardingDialog_.data(); }

}  // namespace kestavon
