// The window's forwarding to SiDS servers: the servers, whether it is on and
// the station's details, kept in kestavon.ini under forward/ (the keys
// `kestavon forward` reads too), and the forwarders that send what waits in
// the archive's outbox.
//
// While forwarding is on, every frame the window adds to the archive (a
// batch kept or added, a live session's frames) enters the outbox for each
// server in the transaction that adds it; the window then sends what waits,
// oldest first, and goes on trying after failures for as long as it runs.
// What is not delivered when the window closes waits in the archive for the
// next start or for `kestavon forward`.
//
// The forwarders run on a thread of their own, with a connection to the
// archive of their own: marking a frame may wait for the window's recorder
// to commit, which must never hold up the window.
#pragma once

#include <QObject>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_outbox.h"
#include "forward/forwarder.h"

namespace kestavon {

struct ForwardingSettings {
  bool on = false;
  QStringList servers;  // http:// or https:// addresses, one a server
  QString callsign;
  QString latitude;
  QString longitude;
  QString norad;

  static ForwardingSettings Load();
  void Save() const;
  forward::StationDetails Station() const;
  // Why nothing can be sent ("no server", the station's missing detail, a
  // server that is no http(s) address), or nothing when all is set.
  std::optional<QString> Problem() const;
};

// For a store the window is about to add frames to: with forwarding on and
// set up, each frame added from now on enters the outbox for each server.
// Returns why that could not be done (said in the status line), or empty.
QString FollowForwardedServers(archive::ArchiveStore& store);

// What the archive's outbox holds for one server.
struct ServerState {
  QString server;
  archive::OutboxCounts counts;
};

// Lives on the forwarding thread (see BackgroundForwarding).
class WindowForwarding : public QObject {
  Q_OBJECT

 public:
  // `archivePath` gives the window's archive when asked.
  explicit WindowForwarding(std::function<std::string()> archivePath, QObject* parent = nullptr);
  ~WindowForwarding() override;

  // Looks now and then for frames that wait.
  void StartLooking();
  // Starts sending what waits, for each server not already being sent to.
  void Kick();
  // Ends every forwarder (the answers under way are marked as they come).
  void StopAll();
  // From any thread: a wait for the archive gives up at once from now on,
  // so that the window never waits for a forwarder when it closes.
  void RequestStop() { stopping_ = true; }
  bool Running() const { return !forwarders_.empty(); }

  // The outbox's state per server (the configured ones first), or the
  // archive's words when it cannot be read.
  static QString ReadStates(const std::string& archivePath, const QStringList& servers,
                            std::vector<ServerState>& states);

 signals:
  // A forwarder sent something, or ended.
  void Changed();

 private:
  void Ended(const QString& server, const QString& error);

  std::function<std::string()> archivePath_;
  std::unique_ptr<archive::ArchiveStore> store_;  // open while a forwarder runs
  std::map<QString, std::unique_ptr<forward::Forwarder>> forwarders_;
  QTimer* timer_;  // kicks now and then while on, so a live session's frames go
  QString lastError_;
  std::atomic<bool> stopping_{false};
};

// The forwarding thread and its WindowForwarding, for the window to own.
class BackgroundForwarding {
 public:
  explicit BackgroundForwarding(std::function<std::string()> archivePath);
  // Stops the forwarders and waits for the thread.
  ~BackgroundForwarding();
  BackgroundForwarding(const BackgroundForwarding&) = delete;
  BackgroundForwarding& operator=(const BackgroundForwarding&) = delete;

  // Sends what waits now rather than at the next look.
  void Kick();
  // Its signals reach the window's thread queued.
  WindowForwarding* Forwarding() { return forwarding_; }

 private:
  QThread thread_;
  WindowForwarding* forwarding_;
};

}  // namespace kestavon
