#include "viewer/window/load_link.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "viewer/shared/qt_text.h"

namespace kestavon {
namespace {

// Processing events costs far more than decoding a line.
constexpr qint64 kEventPassMs = 15;

}  // namespace

LoadLink::LoadLink(Fields fields, std::function<void(const QString&)> messageBox)
    : fields_(fields), messageBox_(std::move(messageBox)) {}

LoadLink::~LoadLink() {
  if (busy_) QApplication::restoreOverrideCursor();
}

void LoadLink::BeginLoad() {
  loading_ = true;
  stopRequested_ = false;
  forceEventPass_ = true;
}

void LoadLink::EndLoad() { loading_ = false; }

void LoadLink::SetBusyPointer(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void LoadLink::ShowStatus(std::string_view text) {
  fields_.status->setText(FromPathBytes(text));
  forceEventPass_ = true;  // a new file: its path is shown before reading starts
}

void LoadLink::ShowLineCounter(long long lineIndex) { pendingLine_ = lineIndex; }

bool LoadLink::ProcessPendingEvents() {
  // Processing events is far dearer than decoding a line, so a long log gets
  // an event pass (and a fresh line counter) only every kEventPassMs.
  if (!forceEventPass_ && sinceEventPass_.isValid() && sinceEventPass_.elapsed() < kEventPassMs) {
    return !stopRequested_;
  }
  forceEventPass_ = false;
  if (pendingLine_ >= 0) {
    fields_.position->setText(QString::number(pendingLine_));
    pendingLine_ = -1;
  }
  QCoreApplication::processEvents();
  sinceEventPass_.start();
  return !stopRequested_;
}

void LoadLink::BeaconChanged(std::string_view beaconText) {
  fields_.beacon->setPlainText(FromWindows1252(beaconText));
}

void LoadLink::ShowMessage(std::string_view text) { messageBox_(FromWindows1252(text)); }

}  // namespace kestavon
