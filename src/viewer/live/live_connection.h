// A live session as the window runs it: the TNC's link (TCP or a serial
// device), the session that
// decodes into the window's telemetry, the optional recording, and the pace
// at which the window hears of it. However fast frames come, Updated() is
// emitted at most every kUpdateMs, so the window redraws at most ten times a
// second while the frames themselves are decoded as they arrive.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>

#include "archive_open/batch_archiver.h"
#include "decode/frame_decoder.h"
#include "live/live_recording.h"
#include "live/live_session.h"
#include "live/tnc_link.h"

namespace kestavon {

struct ConnectChoice {
  QString host = QStringLiteral("localhost");
  quint16 port = 8001;
  QString recordPath;  // empty: no recording
  // A serial device instead of host and port: its path and baud rate.
  bool serial = false;
  QString device{};
  int baud = 9600;

  // Nothing to connect to: no host, or no device.
  bool IsEmpty() const { return serial ? device.isEmpty() : host.isEmpty(); }
};

class LiveConnection : public QObject, private LiveSessionListener, private FrameListener {
  Q_OBJECT

 public:
  static constexpr int kUpdateMs = 100;

  // Decodes into `state` with `forms`. Fails (null, `error` says why) only
  // when the recording cannot be opened or the device's path names
  // something that is not a serial device; connecting goes on in the event
  // loop.
  static std::unique_ptr<LiveConnection> Start(const ConnectChoice& choice, TelemetryState& state,
                                               const RegionalForms& forms, QString& error);
  ~LiveConnection() override;

  // How often the status is redrawn while reconnecting.
  static constexpr int kCountdownMs = 250;

  // "Connected to host:port — N frames", "Connecting to host:port…", or
  // after a failed attempt or a lost connection "Reconnecting to
  // host:port… " with the reason and when the next attempt comes
  // ("Connection refused — trying again in 4 s", counting down, then
  // "… — trying again now" while it runs). A serial device is "Opened",
  // "Opening" and "Reopening" ("Reopening /dev/ttyACM0… No such file or
  // directory — trying again in 4 s").
  QString StatusText() const;
  // "host:port" or the device's path.
  QString HostPort() const { return client_->Where(); }
  const LiveSession& Session() const { return *session_; }
  // The latest beacon text, when one came since the last Updated().
  bool TakeBeacon(std::string& text);
  // Every frame from now on also goes to `archiver`'s archive, committed
  // twice a second; a failure to write it is told through Problem() once
  // and the session goes on.
  void KeepInArchive(std::unique_ptr<archive::BatchArchiver> archiver);
  // Commits the rest and stops archiving: the status line's text of what
  // was added, or an empty text when nothing was archived.
  QString FinishArchive();

 signals:
  // Records, counts or the beacon changed, or the connection's state did.
  void Updated();
  // Something the user must be told (the recording failed).
  void Problem(const QString& text);

 private:
  LiveConnection(const ConnectChoice& choice, TelemetryState& state, const RegionalForms& forms,
                 std::unique_ptr<LiveRecording> recording);
  void Changed();

  // LiveSessionListener
  void RecordStored(RecordListKind, int) override { Changed(); }
  void BeaconChanged(const std::string&, const std::string&) override {}
  void RecordingFailed(std::error_code error) override;
  // FrameListener: each beacon the decoder takes, kept for the next update.
  void FrameDecoded(const DecodedFrame& frame) override;
  bool NeedsWholeFrames() const override { return false; }

  FrameDecoder decoder_;
  std::unique_ptr<LiveRecording> recording_;
  std::unique_ptr<LiveSession> session_;
  std::unique_ptr<TncLink> client_;
  QTimer updateTimer_;
  QTimer syncTimer_;
  QTimer countdownTimer_;  // redraws the status while reconnecting
  QTimer archiveTimer_;
  std::unique_ptr<archive::BatchArchiver> archiver_;
  bool archiveProblemTold_ = false;
  bool retrying_ = false;
  bool beaconPending_ = false;
  std::string beacon_;
};

}  // namespace kestavon
