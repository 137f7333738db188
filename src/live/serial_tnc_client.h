// A TNC on a serial device: a USB or Bluetooth TNC, or a software modem's
// pseudo-terminal. The device is opened raw at the given baud rate (see
// serial_port.h) and read as the event loop finds bytes waiting, never
// blocking it. When the device goes away (a TNC unplugged, the far end of a
// pseudo-terminal closed) or cannot be opened, it is opened again after
// 0.5 s, then 1, 2, 4 and 5 s (5 s from then on; back to 0.5 s once it has
// been open), as a TCP link is reconnected, until Stop(). A frame the device
// cut off is counted by the session, never joined to the bytes after the
// reopening.
#pragma once

#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>

#include "live/live_session.h"
#include "live/tnc_link.h"

namespace kestavon {

class SerialTncClient : public TncLink {
  Q_OBJECT

 public:
  static constexpr int kFirstRetryMs = 500;
  static constexpr int kLastRetryMs = 5000;

  SerialTncClient(LiveSession& session, QString device, int baud, QObject* parent = nullptr);
  ~SerialTncClient() override;

  void Start() override;
  void Stop() override;
  bool IsConnected() const override { return fd_ >= 0; }
  bool EverConnected() const override { return everConnected_; }
  QString Where() const override { return device_; }
  bool IsSerial() const override { return true; }
  QString LastError() const override { return lastError_; }
  int NextAttemptInMs() const override { return retryTimer_.isActive() ? retryTimer_.remainingTime() : -1; }
  int Baud() const { return baud_; }

 private:
  void Attempt();
  void ReadAvailable();
  // The device went away or failed: close it, drop the frame it cut, and
  // schedule the next opening.
  void Lost(const QString& reason);
  void Close();
  void ScheduleRetry();

  LiveSession& session_;
  QString device_;
  std::string devicePath_;  // as the file system names it
  int baud_;
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer retryTimer_;
  int retryDelayMs_ = kFirstRetryMs;
  bool running_ = false;
  bool everConnected_ = false;
  QString lastError_;
};

}  // namespace kestavon
