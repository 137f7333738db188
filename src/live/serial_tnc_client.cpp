#include "live/serial_tnc_client.h"

#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>

#include "live/serial_port.h"

namespace kestavon {
namespace {

// Read at most this much per event pass, so that a device flooding the link
// cannot keep the event loop from running; the notifier fires again for the
// rest on the next pass, and the driver's own buffer bounds what waits.
constexpr size_t kReadPerPass = 64 * 1024;

}  // namespace

SerialTncClient::SerialTncClient(LiveSession& session, QString device, int baud, QObject* parent)
    : TncLink(parent),
      session_(session),
      device_(std::move(device)),
      devicePath_(QFile::encodeName(device_).toStdString()),
      baud_(baud) {
  retryTimer_.setSingleShot(true);
  connect(&retryTimer_, &QTimer::timeout, this, &SerialTncClient::Attempt);
}

SerialTncClient::~SerialTncClient() { Close(); }

void SerialTncClient::Start() {
  running_ = true;
  retryDelayMs_ = kFirstRetryMs;
  Attempt();
}

void SerialTncClient::Stop() {
  running_ = false;
  retryTimer_.stop();
  if (fd_ >= 0) ReadAvailable();
  Close();
  session_.ConnectionLost();
}

void SerialTncClient::Attempt() {
  if (!running_ || fd_ >= 0) return;
  std::string error;
  const int fd = OpenSerialPort(devicePath_, baud_, error);
  if (fd < 0) {
    lastError_ = QString::fromLocal8Bit(error.c_str());
    ScheduleRetry();
    return;
  }
  fd_ = fd;
  everConnected_ = true;
  retryDelayMs_ = kFirstRetryMs;
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &SerialTncClient::ReadAvailable);
  emit Connected();
}

void SerialTncClient::ReadAvailable() {
  if (fd_ < 0) return;
  uint8_t buffer[16 * 1024];
  size_t readThisPass = 0;
  const auto arrival = std::chrono::system_clock::now();
  QString lostBecause;
  while (readThisPass < kReadPerPass) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      readThisPass += static_cast<size_t>(got);
      session_.Receive(std::span<const uint8_t>(buffer, static_cast<size_t>(got)), arrival);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // A hung-up terminal reads as the end of the file; an unplugged one
    // fails, most often with "Input/output error".
    lostBecause = got == 0 ? QStringLiteral("the device was closed") : QString::fromLocal8Bit(std::strerror(errno));
    break;
  }
  if (readThisPass > 0) emit Received();
  if (!lostBecause.isEmpty()) Lost(lostBecause);
}

void SerialTncClient::Lost(const QString& reason) {
  Close();
  session_.ConnectionLost();
  if (!running_) return;
  lastError_ = reason;
  ScheduleRetry();
}

void SerialTncClient::Close() {
  notifier_.reset();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void SerialTncClient::ScheduleRetry() {
  if (!running_ || retryTimer_.isActive()) return;
  const int delay = retryDelayMs_;
  retryDelayMs_ = std::min(retryDelayMs_ * 2, kLastRetryMs);
  retryTimer_.start(delay);
  emit Reconnecting(delay);
}

}  // namespace kestavon
