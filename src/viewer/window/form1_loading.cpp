// Reading files into the window: the open commands, the batch, and the
// window's side of the link through which the readers report while they read.
#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>

#include "viewer/window/form1.h"
#include "viewer/shared/qt_text.h"

namespace kestavon {
namespace {

// Processing events costs far more than decoding a line.
constexpr qint64 kEventPassMs = 15;

}  // namespace

void Form1::OpenCaptureFiles(const QString& filterText, CaptureKind kind) {
  // Events processed during a batch may bring a second open command: it is
  // not started, the running batch goes on.
  if (loading_) return;
  SetChannelLabels();
  for (QLineEdit* value : text1_) value->clear();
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
  RunBatch(SortedPaths(outcome.paths), [kind](const std::string&) { return kind; });
}

void Form1::OpenFiles(std::vector<std::string> paths,
                      std::function<CaptureKind(const std::string&)> kindOf) {
  if (loading_) return;
  SetChannelLabels();
  for (QLineEdit* value : text1_) value->clear();
  RunBatch(SortedPaths(std::move(paths)), std::move(kindOf));
}

void Form1::RunBatch(const std::vector<std::string>& sortedPaths,
                     std::function<CaptureKind(const std::string&)> kindOf) {
  list3_->clear();
  for (const std::string& path : sortedPaths) list3_->addItem(QFile::decodeName(path.c_str()));
  loading_ = true;
  forceEventPass_ = true;
  lastBatch_ = ReadBatch(sortedPaths, context_, currentFile_,
                         BatchSteps{std::move(kindOf), [this] { RefreshAfterLoad(); }});
  loading_ = false;
  if (lastBatch_.cancelled) {
    SetBusyPointer(false);
    quit_();
  }
}

void Form1::SetBusyPointer(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void Form1::ShowStatus(std::string_view text) {
  text4_->setText(FromWindows1252(text));
  forceEventPass_ = true;  // a new file: its path is shown before reading starts
}

void Form1::ShowLineCounter(long long lineIndex) { pendingLine_ = lineIndex; }

bool Form1::ProcessPendingEvents() {
  // Processing events is far dearer than decoding a line, so a long log gets
  // an event pass (and a fresh line counter) only every kEventPassMs.
  if (!forceEventPass_ && sinceEventPass_.isValid() && sinceEventPass_.elapsed() < kEventPassMs) {
    return !exitRequested_;
  }
  forceEventPass_ = false;
  if (pendingLine_ >= 0) {
    text2_->setText(QString::number(pendingLine_));
    pendingLine_ = -1;
  }
  QCoreApplication::processEvents();
  sinceEventPass_.start();
  return !exitRequested_;  // Exit during a load: the batch ends, then the program
}

void Form1::BeaconChanged(std::string_view beaconText) {
  text5_->setPlainText(FromWindows1252(beaconText));
}

void Form1::ShowMessage(std::string_view text) { messageBox_(FromWindows1252(text)); }

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (!loading_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  if (paths.empty()) return;
  event->acceptProposedAction();
  // Read after the drop has finished, like a command from the menu.
  QTimer::singleShot(0, this, [this, paths] {
    OpenFiles(paths, [](const std::string& path) { return KindByName(path); });
  });
}


}  // namespace kestavon
