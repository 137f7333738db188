#include "viewer/window/load_view.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "decode/telemetry_state.h"
#include "viewer/shared/qt_text.h"

namespace kestavon {

LoadView::LoadView(Fields fields) : fields_(fields) {
  // Over the right end of the status line, which shows the path being read.
  const QRect line = fields_.status->geometry();
  constexpr int kCancelWidth = 56;
  constexpr int kBarWidth = 150;
  bar_ = new QProgressBar(fields_.statusParent);
  bar_->setObjectName(QStringLiteral("LoadProgress"));
  bar_->setGeometry(line.right() - kCancelWidth - kBarWidth - 2, line.top(), kBarWidth, line.height());
  bar_->setRange(0, 1000);
  bar_->setTextVisible(true);
  bar_->hide();
  cancel_ = new QPushButton(QStringLiteral("Cancel"), fields_.statusParent);
  cancel_->setObjectName(QStringLiteral("LoadCancel"));
  cancel_->setGeometry(line.right() - kCancelWidth, line.top() - 1, kCancelWidth, line.height() + 2);
  cancel_->setFocusPolicy(Qt::NoFocus);
  cancel_->hide();
  QObject::connect(cancel_, &QPushButton::clicked, cancel_, [this] { RequestCancel(); });
}

LoadView::~LoadView() {
  if (busy_) QApplication::restoreOverrideCursor();
}

void LoadView::BeginLoad() {
  loading_ = true;
  stopRequested_ = false;
  cancelRequested_ = false;
  forceEventPass_ = true;
  sinceBegin_.start();
}

void LoadView::EndLoad() {
  loading_ = false;
  ShowPendingBeacon();
  bar_->hide();
  cancel_->hide();
}

void LoadView::SetBusyPointer(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void LoadView::FileStarting(const std::string& path) {
  fields_.status->setText(FromPathBytes(path));
  SetBusyPointer(true);
  forceEventPass_ = true;  // a new file: its path is shown before reading starts
}

bool LoadView::Progress(const LoadProgress& at) {
  // Processing events costs far more than decoding a line, so a long log
  // gets an event pass (and a fresh line counter) only every kEventPassMs;
  // a log's first line is always shown before it is decoded.
  if (at.line == 0) forceEventPass_ = true;
  if (!forceEventPass_ && sinceEventPass_.isValid() && sinceEventPass_.elapsed() < kEventPassMs) return GoOn();
  forceEventPass_ = false;
  // The reader counts lines from 0; the user counts them from 1, as an
  // editor shows the log.
  if (at.line >= 0) fields_.position->setText(QStringLiteral("line %1").arg(at.line + 1));
  ShowPendingBeacon();
  ShowProgress(at);
  QCoreApplication::processEvents();
  sinceEventPass_.start();
  return GoOn();
}

void LoadView::ShowProgress(const LoadProgress& at) {
  if (sinceBegin_.elapsed() < fields_.progressAfterMs) return;
  const int permille = at.bytes == 0 ? 0 : static_cast<int>(std::min<uint64_t>(1000, at.bytesDone * 1000 / at.bytes));
  bar_->setValue(permille);
  bar_->setFormat(QStringLiteral("file %1 of %2: %3%").arg(at.file).arg(at.files).arg(permille / 10));
  if (!bar_->isVisible()) {
    bar_->show();
    cancel_->show();
  }
}

void LoadView::ShowPendingBeacon() {
  if (!beaconPending_) return;
  fields_.beacon->setPlainText(FromWindows1252(beacon_));
  beaconPending_ = false;
}

void LoadView::FrameDecoded(const DecodedFrame& frame) {
  // Laying out the beacon's text costs far more than decoding its frame: a
  // large capture holds millions of them, so only the latest is kept (in
  // storage reused from beacon to beacon) and shown at the next event pass.
  if (frame.use != FrameUse::Beacon) return;
  beacon_.assign(frame.beaconText);
  beaconPending_ = true;
}

}  // namespace kestavon
