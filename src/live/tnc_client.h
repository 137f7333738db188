// The TCP connection to a TNC's KISS port. Name lookup and connecting run in
// the event loop and never block it. A refused, failed or lost connection is
// tried again after 0.5 s, then 1, 2, 4 and 5 s (5 s from then on; back to
// 0.5 s once a connection has been made) until Stop(). Received bytes go to
// the live session as they are read; a connection that ends drops the frame
// it cut. A connection whose far end vanishes without a word is found out by
// TCP keep-alive (see tcp_keepalive.h) and tried again the same way.
#pragma once

#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include "live/live_session.h"
#include "live/tcp_keepalive.h"
#include "live/tnc_link.h"

namespace kestavon {

class TncClient : public TncLink {
  Q_OBJECT

 public:
  static constexpr int kFirstRetryMs = 500;
  static constexpr int kLastRetryMs = 5000;
  // A connection attempt that has not succeeded by then is given up and
  // retried, so an unanswered address does not wait for the system's timeout.
  static constexpr int kConnectTimeoutMs = 5000;

  TncClient(LiveSession& session, QString host, quint16 port, QObject* parent = nullptr,
            KeepAliveTimes keepAlive = {});

  void Start() override;
  // Disconnect: bytes already read are still decoded, a frame not yet ended
  // is dropped, and no further attempt is made.
  void Stop() override;

  bool IsConnected() const override { return socket_.state() == QAbstractSocket::ConnectedState; }
  bool EverConnected() const override { return everConnected_; }
  // "host:port" as the user gave it.
  QString HostPort() const;
  QString Where() const override { return HostPort(); }
  bool IsSerial() const override { return false; }
  QString LastError() const override { return lastError_; }
  int NextAttemptInMs() const override { return retryTimer_.isActive() ? retryTimer_.remainingTime() : -1; }
  // The connection's socket while there is one, else -1.
  qintptr SocketDescriptor() const { return socket_.socketDescriptor(); }

 private:
  void Attempt();
  void ReadAvailable();
  void AttemptEnded();
  QString EndReason() const;

  LiveSession& session_;
  QString host_;
  quint16 port_;
  KeepAliveTimes keepAlive_;
  QTcpSocket socket_;
  QTimer retryTimer_;
  QTimer connectTimer_;
  int retryDelayMs_ = kFirstRetryMs;
  bool running_ = false;
  bool everConnected_ = false;
  bool readScheduled_ = false;
  bool timedOut_ = false;
  QString lastError_;
};

}  // namespace kestavon
