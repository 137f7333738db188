// The window's live input: Connect to TNC… and Disconnect, and the window
// following the records as they arrive.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <cstdio>

#include "alerts/alert_sender.h"
#include "decode/channel_table.h"
#include "viewer/window/channel_cells.h"
#include "viewer/window/navigation.h"
#include "viewer/chart/channel_chart.h"
#include "viewer/chart/draw_chart.h"
#include "viewer/shared/qt_text.h"
#include "viewer/window/form1.h"
#include "viewer/limits/window_limits.h"
#include "viewer/window/form1_archive.h"

namespace kestavon {

void Form1::OnConnectTnc() {
  // Frames from the TNC must not be decoded between a file's frames.
  if (RefuseDuringLoad()) return;
  const std::optional<ConnectChoice> choice = connectDialog_(this);
  if (!choice) return;
  live_.reset();
  QString error;
  live_ = LiveConnection::Start(*choice, state_, forms_, error);
  if (!live_) {
    statusLine_->setText(error);
    ShowConnectionMenu();
    return;
  }
  // With "Keep every batch in the archive" a live session is added too.
  QString archiveProblem;
  if (keepArchive_ != nullptr && keepArchive_->isChecked()) {
    std::unique_ptr<archive::BatchArchiver> archiver;
    std::vector<std::string> recording;
    if (!choice->recordPath.isEmpty()) recording.push_back(ToPathBytes(choice->recordPath));
    archiveProblem = OpenBatchArchiver(recording, archiver);
    if (archiver) live_->KeepInArchive(std::move(archiver));
  }
  StartAlerts();
  connect(live_.get(), &LiveConnection::Updated, this, &Form1::LiveUpdate);
  connect(live_.get(), &LiveConnection::Problem, this, [this](const QString& text) { notice_(text); });
  if (!recordScroll_->isEnabled()) {
    // Nothing read yet: the window starts as after a load.
    recordScroll_->setEnabled(true);
    OnChannelSelected(kDefaultChannel);
    cells_->Option(kDefaultChannel)->setChecked(true);
  }
  statusLine_->setText(live_->StatusText());
  if (!archiveProblem.isEmpty()) notice_(archiveProblem);
  ShowConnectionMenu();
}

void Form1::OnDisconnect() {
  if (!live_) return;
  const QString where = live_->HostPort();
  const QString archived = live_->FinishArchive();
  live_.reset();
  statusLine_->setText(QStringLiteral("Disconnected from ") + where +
                  (archived.isEmpty() ? QString() : QStringLiteral(" — ") + archived));
  ShowConnectionMenu();
}

void Form1::DisconnectBeforeFiles() {
  if (!live_) return;
  const QString where = live_->HostPort();
  OnDisconnect();
  notice_(QStringLiteral("Disconnected from %1 to read the files.").arg(where));
}

void Form1::StartAlerts() {
  if (alerts_) return;
  AlertSettings settings = ReadUserAlertSettings();
  if (!settings.Any()) return;
  settings.station = WindowStationName().toStdString();
  if (settings.webhook && !IsWebhookUrl(*settings.webhook)) {
    notice_(QStringLiteral("alerts/webhook in kestavon.ini is no http:// or https:// URL; alerts are not posted"));
    settings.webhook.reset();
    if (!settings.Any()) return;
  }
  alerts_ = std::make_unique<AlertSender>(settings, state_, [this](const std::string& message, bool problem) {
    // Logged as the live run logs it; what was not delivered is also told.
    std::fprintf(stderr, "kestavon: %s\n", message.c_str());
    if (closing_) return;
    const QString text = QString::fromStdString(message);
    statusLine_->setText(text);
    if (problem) notice_(text);
  });
  limits_->liveAlarmChanged = [this](const AlarmChange& change) {
    if (alerts_) alerts_->AlarmChanged(change);
  };
}

void Form1::ShowConnectionMenu() {
  if (auto* disconnect = findChild<QAction*>(QStringLiteral("MnuDisconnect"))) disconnect->setEnabled(live_ != nullptr);
}

void Form1::LiveUpdate() {
  if (!live_) return;
  limits_->Update(true);
  statusLine_->setText(live_->StatusText());
  std::string beacon;
  if (live_->TakeBeacon(beacon)) beaconField_->setPlainText(FromWindows1252(beacon));
  const std::optional<ScrollRange> range = RangeOfChannel(state_, selectedChannel_);
  if (!range || range->maximum == scrollMaximum_) return;
  // The newest record stays in view while the user is on it; any other
  // position stays put.
  const bool onNewest = recordScroll_->value() >= scrollMaximum_;
  const int count = range->maximum;
  SetScrollMaximum(count);
  if (onNewest && count > recordScroll_->value()) {
    recordScroll_->setValue(count);  // the change shows the record
  } else {
    OnScroll();
  }
  DrawChart(*chart_, state_, selectedChannel_, barsCheck_->isChecked());
  ReloadPlots();
}

}  // namespace kestavon
