#include "live/tnc_client.h"

#include <algorithm>
#include <chrono>
#include <span>

namespace kestavon {
namespace {

// Read at most this much per event pass, so that a peer flooding the link
// cannot keep the event loop from running; what is left is read on the next
// pass. The socket buffers no more than kSocketBuffer, and TCP makes the peer
// wait beyond that, so memory stays bounded whatever it sends.
constexpr qint64 kReadPerPass = 64 * 1024;
constexpr qint64 kSocketBuffer = 1024 * 1024;

}  // namespace

TncClient::TncClient(LiveSession& session, QString host, quint16 port, QObject* parent, KeepAliveTimes keepAlive)
    : TncLink(parent), session_(session), host_(std::move(host)), port_(port), keepAlive_(keepAlive) {
  socket_.setReadBufferSize(kSocketBuffer);
  retryTimer_.setSingleShot(true);
  connectTimer_.setSingleShot(true);
  connect(&retryTimer_, &QTimer::timeout, this, &TncClient::Attempt);
  connect(&connectTimer_, &QTimer::timeout, this, [this] {
    timedOut_ = true;
    socket_.abort();
  });
  connect(&socket_, &QTcpSocket::connected, this, [this] {
    connectTimer_.stop();
    everConnected_ = true;
    retryDelayMs_ = kFirstRetryMs;
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Cannot fail on a connected TCP socket; were it to, the connection
    // would still work, only a vanished TNC would go unnoticed, as before.
    TurnOnKeepAlive(static_cast<int>(socket_.socketDescriptor()), keepAlive_);
    emit Connected();
  });
  connect(&socket_, &QTcpSocket::readyRead, this, &TncClient::ReadAvailable);
  connect(&socket_, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
    if (state == QAbstractSocket::UnconnectedState) AttemptEnded();
  });
}

QString TncClient::HostPort() const { return host_ + QLatin1Char(':') + QString::number(port_); }

void TncClient::Start() {
  running_ = true;
  retryDelayMs_ = kFirstRetryMs;
  Attempt();
}

void TncClient::Stop() {
  running_ = false;
  retryTimer_.stop();
  connectTimer_.stop();
  if (socket_.state() == QAbstractSocket::ConnectedState) {
    while (socket_.bytesAvailable() > 0) ReadAvailable();
  }
  socket_.abort();
  session_.ConnectionLost();
}

void TncClient::Attempt() {
  if (!running_ || socket_.state() != QAbstractSocket::UnconnectedState) return;
  connectTimer_.start(kConnectTimeoutMs);
  socket_.connectToHost(host_, port_);
}

void TncClient::ReadAvailable() {
  readScheduled_ = false;
  // Qt reads chars; the session takes the same bytes as unsigned.
  char buffer[16 * 1024];
  qint64 readThisPass = 0;
  const auto arrival = std::chrono::system_clock::now();
  while (readThisPass < kReadPerPass) {
    const qint64 got = socket_.read(buffer, sizeof buffer);
    if (got <= 0) break;
    readThisPass += got;
    session_.Receive(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(got)),
                     arrival);
  }
  if (readThisPass > 0) emit Received();
  if (socket_.bytesAvailable() > 0 && !readScheduled_) {
    readScheduled_ = true;
    QTimer::singleShot(0, this, &TncClient::ReadAvailable);
  }
}

QString TncClient::EndReason() const {
  if (timedOut_) return QStringLiteral("no answer within %1 s").arg(kConnectTimeoutMs / 1000);
  // Qt sets the socket's error before it reports the state change.
  if (socket_.error() != QAbstractSocket::UnknownSocketError) return socket_.errorString();
  return QStringLiteral("connection closed");
}

void TncClient::AttemptEnded() {
  connectTimer_.stop();
  // A stop keeps the reason of the attempt before it.
  if (running_) lastError_ = EndReason();
  timedOut_ = false;
  // Bytes that arrived before the peer closed still count; only the frame
  // they leave open is dropped.
  while (socket_.bytesAvailable() > 0) ReadAvailable();
  session_.ConnectionLost();
  if (!running_ || retryTimer_.isActive()) return;
  const int delay = retryDelayMs_;
  retryDelayMs_ = std::min(retryDelayMs_ * 2, kLastRetryMs);
  retryTimer_.start(delay);
  emit Reconnecting(delay);
}

}  // namespace kestavon
