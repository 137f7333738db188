// A link to a TNC that hands KISS bytes to a live session: a TCP connection
// (TncClient) or a serial device (SerialTncClient). Both try again by
// themselves after a failure, at the same pace, until Stop(); the program
// and the window drive either through this interface.
#pragma once

#include <QObject>
#include <QString>

namespace kestavon {

class TncLink : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual void Start() = 0;
  // Bytes already read are still decoded, a frame not yet ended is dropped
  // (and counted), and no further attempt is made.
  virtual void Stop() = 0;
  virtual bool IsConnected() const = 0;
  virtual bool EverConnected() const = 0;
  // What the user gave: "host:port" or the device's path.
  virtual QString Where() const = 0;
  // A serial device is reopened, a TCP link reconnected.
  virtual bool IsSerial() const = 0;
  // Why the last attempt failed or the last connection ended.
  virtual QString LastError() const = 0;
  // Milliseconds until the next attempt while waiting for it, else -1.
  virtual int NextAttemptInMs() const = 0;

 signals:
  void Connected();
  // The attempt failed or the link ended; the next attempt starts in
  // `delayMs`.
  void Reconnecting(int delayMs);
  // Frames may have been decoded (emitted after each batch of bytes).
  void Received();
};

}  // namespace kestavon
