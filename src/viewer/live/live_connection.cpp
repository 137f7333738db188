/*
 * Builds a live session from a ConnectChoice and paces what the window hears of it. Start checks
 * the device and opens the recording, then the constructor wires the link client to the session,
 * the session to the frame decoder, and the decoder to this object. Stored records and received
 * data call Changed, which arms a single-shot timer, so any burst of frames gives one Updated. The
 * link's connected and reconnecting signals set retrying_ and the countdown timer that StatusText
 * reads. An optional recording is synced, and an optional archive committed, every 500 ms; the
 * destructor stops the link before finishing both.
 */
#include "viewer/live/live_connection.h"

#include <QFile>
#include <algorithm>

#include "live/serial_port.h"
#include "live/serial_tnc_client.h"
#include "live/tnc_client.h"

namespace kestavon {

std::unique_ptr<LiveConnection> LiveConnection::Start(const ConnectChoice& choice, TelemetryState& state,
                                                      const RegionalForms& forms, QString& error) {
  // The device is checked first and the recording opened second; either failure returns null
  // before a connection object exists.
  if (choice.serial) {
    if (const std::optional<std::string> problem = NotASerialDevice(QFile::encodeName(choice.device).toStdString())) {
      error = choice.device + QStringLiteral(" is ") + QString::fromStdString(*problem);
      return nullptr;
    }
  }
  std::unique_ptr<LiveRecording> recording;
  if (!choice.recordPath.isEmpty()) {
    std::error_code why;
    recording = LiveRecording::Open(QFile::encodeName(choice.recordPath).toStdString(), why);
    if (!recording) {
      error = choice.recordPath + QStringLiteral(" cannot be recorded to: ") + QString::fromStdString(why.message());
      return nullptr;
    }
  }
  // make_unique cannot reach the private constructor. The client is started only after the
  // constructor has connected every signal, so nothing emitted on starting is missed.
  std::unique_ptr<LiveConnection> connection(new LiveConnection(choice, state, forms, std::move(recording)));
  connection->client_->Start();
  return connection;
}

LiveConnection::LiveConnection(const ConnectChoice& choice, TelemetryState& state, const RegionalForms& forms,
                               std::unique_ptr<LiveRecording> recording)
    : decoder_(state, forms), recording_(std::move(recording)) {
  decoder_.AddListener(this);
  // The cast passes this object as its LiveSessionListener base, one of its two listener bases.
  session_ = std::make_unique<LiveSession>(decoder_, static_cast<LiveSessionListener&>(*this));
  session_->SetRecording(recording_.get());
  if (choice.serial) {
    client_ = std::make_unique<SerialTncClient>(*session_, choice.device, choice.baud);
  } else {
    client_ = std::make_unique<TncClient>(*session_, choice.host, choice.port);
  }
  // Changed starts this timer only when it is not running, so frames at 0, 30 and 80 ms give a
  // single Updated at 100 ms.
  updateTimer_.setSingleShot(true);
  connect(&updateTimer_, &QTimer::timeout, this, &LiveConnection::Updated);
  connect(client_.get(), &TncLink::Received, this, &LiveConnection::Changed);
  // Once linked, StatusText reads "Connected"/"Opened" and the countdown redraws stop.
  connect(client_.get(), &TncLink::Connected, this, [this] {
    retrying_ = false;
    countdownTimer_.stop();
    emit Updated();
  });
  // The countdown timer is not single-shot: it keeps firing every kCountdownMs, redrawing the
  // status so its seconds count down until the link connects again.
  connect(client_.get(), &TncLink::Reconnecting, this, [this](int) {
    retrying_ = true;
    countdownTimer_.start(kCountdownMs);
    emit Updated();
  });
  connect(&countdownTimer_, &QTimer::timeout, this, &LiveConnection::Updated);
  if (recording_) {
    // Twice a second, so nothing waits longer than a second for the disk.
    connect(&syncTimer_, &QTimer::timeout, this, [this] {
      // Once the recording reports failure, syncing is not tried again.
      if (!recording_->failed() && !recording_->Sync()) RecordingFailed(recording_->error());
    });
    syncTimer_.start(500);
  }
}

void LiveConnection::KeepInArchive(std::unique_ptr<archive::BatchArchiver> archiver) {
  archiver_ = std::move(archiver);
  // The archive's source is named after the host and port or device, and adding the recorder as a
  // listener makes each frame the decoder takes go to it as well.
  archiver_->Recorder().BeginSource(HostPort().toStdString());
  decoder_.AddListener(&archiver_->Recorder());
  connect(&archiveTimer_, &QTimer::timeout, this, [this] {
    // Every failed commit is retried on the next tick, but the user is told only of the first,
    // since archiveProblemTold_ is never cleared.
    if (!archiver_->Recorder().CommitNow().ok() && !archiveProblemTold_) {
      archiveProblemTold_ = true;
      emit Problem(QStringLiteral("Archive: ") + QString::fromStdString(archiver_->Recorder().Failure().error) +
                   QStringLiteral("; frames are no longer archived"));
    }
  });
  archiveTimer_.start(500);
}

QString LiveConnection::FinishArchive() {
  // Without an archive, nothing was archived and the text is empty; this also makes a second call,
  // from the destructor, do nothing.
  if (!archiver_) return {};
  // The timer is stopped and the recorder taken off the decoder before Finish, so no commit or
  // frame reaches the archive after it.
  archiveTimer_.stop();
  decoder_.RemoveListener(&archiver_->Recorder());
  const archive::Status status = archiver_->Finish();
  QString text = QStringLiteral("Archive: ") + QString::fromStdString(archive::AddedText(archiver_->Recorder().Counts()));
  if (!status.ok()) text += QStringLiteral("; ") + QString::fromStdString(status.error);
  archiver_.reset();
  return text;
}

LiveConnection::~LiveConnection() {
  // The link is stopped first, so no frames arrive while the archive is finished and the recording
  // synced; the archive's text is dropped here.
  client_->Stop();
  FinishArchive();
  if (recording_ && !recording_->failed()) recording_->Sync();
}

QString LiveConnection::StatusText() const {
  const bool serial = client_->IsSerial();
  if (client_->IsConnected()) {
    return (serial ? QStringLiteral("Opened %1 — %2 frames") : QStringLiteral("Connected to %1 — %2 frames"))
        .arg(HostPort())
        .arg(session_->FramesReceived());
  }
  if (retrying_) {
    QString text = (serial ? QStringLiteral("Reopening %1…") : QStringLiteral("Reconnecting to %1…")).arg(HostPort());
    const QString reason = client_->LastError();
    // Without a reason from the client, only the reconnecting text is shown.
    if (reason.isEmpty()) return text;
    const int nextMs = client_->NextAttemptInMs();
    // Whole seconds, rounded up: the attempt never comes later than said.
    const QString when = nextMs < 0 ? QStringLiteral("now")
                                    : QStringLiteral("in %1 s").arg(std::max(1, (nextMs + 999) / 1000));
    return text + QLatin1Char(' ') + reason + QStringLiteral(" — trying again ") + when;
  }
  return (serial ? QStringLiteral("Opening %1…") : QStringLiteral("Connecting to %1…")).arg(HostPort());
}

bool LiveConnection::TakeBeacon(std::string& text) {
  // Each beacon is handed out once: the flag is cleared, so the next call returns false until
  // FrameDecoded keeps another.
  if (!beaconPending_) return false;
  beaconPending_ = false;
  text = beacon_;
  return true;
}

void LiveConnection::Changed() {
  // A running timer means an Updated is already due.
  if (!updateTimer_.isActive()) updateTimer_.start(kUpdateMs);
}

void LiveConnection::RecordingFailed(std::error_code error) {
  emit Problem(QFile::decodeName(QByteArray::fromStdString(recording_->path())) +
               QStringLiteral(" could not be written: ") + QString::fromStdString(error.message()) +
               QStringLiteral("; frames are no longer recorded"));
}

void LiveConnection::FrameDecoded(const DecodedFrame& frame) {
  // Only beacon frames are kept; Changed makes the window hear of the beacon within kUpdateMs.
  if (frame.use != FrameUse::Beacon) return;
  beacon_.assign(frame.beaconText);
  beaconPending_ = true;
  Changed();
}

}  // namespace kestavon
