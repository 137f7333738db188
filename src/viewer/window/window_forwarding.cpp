/*
 * Keeps the forwarding settings under forward/ in the user settings, and runs one Forwarder per
 * server that has frames waiting in the archive's outbox, on a thread of its own.
 * BackgroundForwarding moves a WindowForwarding onto that thread and starts its timer there. Every
 * 3 s, or on a queued Kick, WindowForwarding reloads the settings, opens the archive for adding
 * and starts forwarders for servers not yet being sent to. A forwarder's Finished signal lets
 * Ended drop it, and the shared store closes once none run. ServerKey names a server the same way
 * for the outbox, for FollowForwardedServers and for ReadStates.
 */
#include "viewer/window/window_forwarding.h"

#include <QUrl>

#include <algorithm>
#include <filesystem>

#include "archive_open/open_archive.h"
#include "kestavon_version.h"
#include "viewer/shared/user_settings.h"

namespace kestavon {
namespace {

// Period of the timer that StartLooking starts, so a frame that waits is found within about 3 s
// even if nobody calls Kick.
constexpr int kKickEveryMs = 3000;

// The server's name as the outbox keeps it, the same as `kestavon forward`
// names it: the address as Qt writes it.
std::string ServerKey(const QString& server) { return QUrl(server.trimmed()).toString().toStdString(); }

bool IsServerAddress(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// The giveUp hook lets a wait for the archive inside OpenArchive end early once it returns true;
// ReadStates passes none.
archive::Status OpenForForwarding(const std::string& path, archive::OpenMode mode,
                                  std::unique_ptr<archive::ArchiveStore>& store, std::function<bool()> giveUp = {}) {
  archive::WaitHooks hooks;
  hooks.giveUp = std::move(giveUp);
  return archive::OpenArchive(path, mode, store, std::move(hooks));
}

// Takes the bytes as UTF-8 with their exact length, so a nul byte inside does not end the text
// early.
QString Words(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// Missing keys give off and empty strings; text details lose surrounding blanks, but servers are
// kept as stored and are trimmed only where they are used.
ForwardingSettings ForwardingSettings::Load() {
  QSettings settings = UserSettings();
  ForwardingSettings loaded;
  loaded.on = settings.value(QStringLiteral("forward/on"), false).toBool();
  loaded.servers = settings.value(QStringLiteral("forward/servers")).toStringList();
  loaded.callsign = settings.value(QStringLiteral("forward/callsign")).toString().trimmed();
  loaded.latitude = settings.value(QStringLiteral("forward/latitude")).toString().trimmed();
  loaded.longitude = settings.value(QStringLiteral("forward/longitude")).toString().trimmed();
  loaded.norad = settings.value(QStringLiteral("forward/norad")).toString().trimmed();
  return loaded;
}

// Writes every field, empty ones too, so a cleared detail replaces the stored one.
void ForwardingSettings::Save() const {
  QSettings settings = UserSettings();
  settings.setValue(QStringLiteral("forward/on"), on);
  settings.setValue(QStringLiteral("forward/servers"), servers);
  settings.setValue(QStringLiteral("forward/callsign"), callsign);
  settings.setValue(QStringLiteral("forward/latitude"), latitude);
  settings.setValue(QStringLiteral("forward/longitude"), longitude);
  settings.setValue(QStringLiteral("forward/norad"), norad);
}

forward::StationDetails ForwardingSettings::Station() const {
  return {callsign.toStdString(), latitude.toStdString(), longitude.toStdString(), norad.toStdString()};
}

// Checks run in order: no servers, then the first server that is no http(s) address, then the
// station details; the first problem found is the one returned.
std::optional<QString> ForwardingSettings::Problem() const {
  if (servers.isEmpty()) return QStringLiteral("no server");
  for (const QString& server : servers) {
    if (!IsServerAddress(server)) return server + QStringLiteral(" is no http:// or https:// address");
  }
  if (const auto why = forward::WhyNotSendable(Station())) return Words(*why);
  return std::nullopt;
}

// Empty both when forwarding is off and when every server is followed; a failure on one server
// ends the loop, so the servers after it are not followed.
QString FollowForwardedServers(archive::ArchiveStore& store) {
  const ForwardingSettings settings = ForwardingSettings::Load();
  if (!settings.on) return {};
  if (const auto problem = settings.Problem()) return QStringLiteral("Forwarding: nothing is forwarded: ") + *problem;
  archive::ArchiveOutbox* outbox = store.Outbox();
  if (outbox == nullptr) return QStringLiteral("Forwarding: this archive keeps no outbox");
  for (const QString& server : settings.servers) {
    if (const archive::Status status = outbox->FollowAdds(ServerKey(server)); !status.ok()) {
      return QStringLiteral("Forwarding: ") + Words(status.error);
    }
  }
  return {};
}

// The timer is a child of this object, so it moves to the forwarding thread along with it and is
// deleted with it.
WindowForwarding::WindowForwarding(std::function<std::string()> archivePath, QObject* parent)
    : QObject(parent), archivePath_(std::move(archivePath)), timer_(new QTimer(this)) {
  connect(timer_, &QTimer::timeout, this, &WindowForwarding::Kick);
}

void WindowForwarding::StartLooking() { timer_->start(kKickEveryMs); }

WindowForwarding::~WindowForwarding() { StopAll(); }

// Returns quietly when forwarding is off or not set up; a failed open is kept in lastError_, and
// the next look tries again.
void WindowForwarding::Kick() {
  const ForwardingSettings settings = ForwardingSettings::Load();
  if (!settings.on || settings.Problem()) return;
  const std::string path = archivePath_();
  // Nothing waits in an archive that is not there yet; opening it to add
  // would make it.
  if (!std::filesystem::exists(path)) return;
  // A server with a running forwarder is skipped, so Kick may come at any time without starting a
  // second sender to the same server.
  for (const QString& server : settings.servers) {
    if (forwarders_.count(server) != 0) continue;
    // The archive is opened once for all servers, and only when a server without a forwarder is
    // found; the hook reads stopping_, so RequestStop from another thread ends a wait here.
    if (!store_) {
      if (const archive::Status status =
              OpenForForwarding(path, archive::OpenMode::Adding, store_, [this] { return stopping_.load(); });
          !status.ok()) {
        lastError_ = Words(status.error);
        store_.reset();
        return;
      }
    }
    archive::ArchiveOutbox* outbox = store_->Outbox();
    if (outbox == nullptr) return;
    archive::OutboxCounts counts;
    // A server whose counts cannot be read, or that has nothing waiting, gets no forwarder this
    // time; the next look checks it again.
    if (!outbox->Counts(ServerKey(server), counts).ok() || counts.waiting == 0) continue;
    auto forwarder = std::make_unique<forward::Forwarder>(*outbox, QUrl(server.trimmed()), settings.Station(),
                                                          kProgramVersion, forward::Forwarder::Options{});
    connect(forwarder.get(), &forward::Forwarder::Progress, this, &WindowForwarding::Changed);
    connect(forwarder.get(), &forward::Forwarder::Finished, this,
            [this, server](const QString& error) { Ended(server, error); });
    // The forwarder is stored under its server before Start, so Ended finds it by server whenever
    // Finished arrives.
    forward::Forwarder* started = forwarder.get();
    forwarders_[server] = std::move(forwarder);
    started->Start();
  }
  // When no server had anything to send, the archive is closed again rather than held open between
  // looks.
  if (forwarders_.empty()) store_.reset();
}

void WindowForwarding::Ended(const QString& server, const QString& error) {
  if (!error.isEmpty()) lastError_ = error;
  // The forwarder is in its own signal: it is let go once that returns.
  if (auto found = forwarders_.find(server); found != forwarders_.end()) {
    // release hands the object to deleteLater, because deleting it now would destroy the sender
    // while its Finished signal is still running.
    found->second.release()->deleteLater();
    forwarders_.erase(found);
  }
  if (forwarders_.empty()) store_.reset();
  emit Changed();
}

// Each forwarder is asked to Stop before the map destroys it; the store is reset last, after the
// forwarders that use its outbox are gone.
void WindowForwarding::StopAll() {
  timer_->stop();
  for (auto& [server, forwarder] : forwarders_) forwarder->Stop();
  forwarders_.clear();
  store_.reset();
}

// forwarding_ has no parent, because a QObject with a parent cannot move to another thread;
// StartLooking is queued so that the timer starts on the forwarding thread, which owns it.
BackgroundForwarding::BackgroundForwarding(std::function<std::string()> archivePath)
    : forwarding_(new WindowForwarding(std::move(archivePath))) {
  forwarding_->moveToThread(&thread_);
  thread_.setObjectName(QStringLiteral("forwarding"));
  thread_.start();
  QMetaObject::invokeMethod(forwarding_, &WindowForwarding::StartLooking, Qt::QueuedConnection);
}

BackgroundForwarding::~BackgroundForwarding() {
  // A forwarder that waits for the window's recorder to commit gives up.
  forwarding_->RequestStop();
  // RequestStop is set directly first, so a wait for the archive on the forwarding thread ends;
  // only then is it safe to block until StopAll has run there, and delete comes after the thread
  // has ended.
  QMetaObject::invokeMethod(forwarding_, &WindowForwarding::StopAll, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
  delete forwarding_;
}

// Queued, so Kick runs on the forwarding thread whatever thread calls this.
void BackgroundForwarding::Kick() {
  QMetaObject::invokeMethod(forwarding_, &WindowForwarding::Kick, Qt::QueuedConnection);
}

// Configured servers come first, in their order, followed by any other server the outbox knows,
// each listed once; the first failure returns the archive's words and leaves states partly filled.
QString WindowForwarding::ReadStates(const std::string& archivePath, const QStringList& servers,
                                     std::vector<ServerState>& states) {
  states.clear();
  std::vector<std::string> keys;
  for (const QString& server : servers) keys.push_back(ServerKey(server));
  if (std::filesystem::exists(archivePath)) {
    std::unique_ptr<archive::ArchiveStore> store;
    if (const archive::Status status = OpenForForwarding(archivePath, archive::OpenMode::Reading, store);
        !status.ok()) {
      return Words(status.error);
    }
    archive::ArchiveOutbox* outbox = store->Outbox();
    std::vector<std::string> known;
    if (outbox != nullptr) {
      if (const archive::Status status = outbox->Servers(known); !status.ok()) return Words(status.error);
    }
    for (const std::string& server : known) {
      if (std::find(keys.begin(), keys.end(), server) == keys.end()) keys.push_back(server);
    }
    for (const std::string& server : keys) {
      ServerState state{Words(server), {}};
      if (outbox != nullptr) {
        if (const archive::Status status = outbox->Counts(server, state.counts); !status.ok()) {
          return Words(status.error);
        }
      }
      states.push_back(std::move(state));
    }
    return {};
  }
  // With no archive file, each configured server gets default counts, and the archive is not
  // opened, so it is not created.
  for (const std::string& server : keys) states.push_back({Words(server), {}});
  return {};
}

}  // namespace kestavon
