#include "forward/forwarder.h"

#include <QDateTime>

#include <random>

namespace kestavon::forward {

namespace {

// The longest the forwarder sleeps before it looks at the outbox again, so
// that frames added meanwhile (a live run records while it forwards) do not
// wait for the back-off of older ones.
constexpr std::chrono::milliseconds kLongestSleep{5'000};
// How often a forwarder that follows the outbox looks for new frames while
// none waits: a live run's frames go out within about a second.
constexpr std::chrono::milliseconds kFollowInterval{1'000};

std::chrono::milliseconds JitteredBackOff(int failures) {
  static std::mt19937 random{std::random_device{}()};
  return BackOff(failures, std::uniform_real_distribution<double>(0.0, 1.0)(random));
}

}  // namespace

Forwarder::Forwarder(Outbox& outbox, QUrl server, StationDetails station, std::string programVersion,
                     Options options, QObject* parent)
    : QObject(parent),
      outbox_(outbox),
      server_(server.toString().toStdString()),
      station_(std::move(station)),
      version_(std::move(programVersion)),
      options_(std::move(options)),
      sender_(server, QByteArray("kestavon/") + version_.c_str(), this, options_.requestTimeoutMs) {
  if (!options_.backOff) options_.backOff = JitteredBackOff;
  wake_.setSingleShot(true);
  connect(&wake_, &QTimer::timeout, this, &Forwarder::Fill);
  connect(&sender_, &SidsSender::Answered, this, &Forwarder::Answered);
}

int64_t Forwarder::Now() const { return options_.now ? options_.now() : QDateTime::currentMSecsSinceEpoch(); }

void Forwarder::Start() {
  if (const auto why = WhyNotSendable(station_)) {
    emit Finished(QStringLiteral("nothing is forwarded: ") + QString::fromStdString(*why));
    return;
  }
  running_ = true;
  Fill();
}

void Forwarder::Stop() {
  running_ = false;
  wake_.stop();
}

void Forwarder::Fill() {
  while (running_ && static_cast<int>(inFlight_.size()) < SidsSender::kInFlight) {
    const int room = SidsSender::kInFlight - static_cast<int>(inFlight_.size());
    std::vector<OutboxFrame> frames;
    // Without `once`, the due frames from the oldest on, those under way
    // left out; with it, each waiting frame after the last one taken.
    const archive::Status status =
        options_.once ? outbox_.Waiting(server_, std::nullopt, onceAfter_, room, frames)
                      : outbox_.Waiting(server_, Now(), INT64_MIN, room + static_cast<int>(inFlight_.size()), frames);
    if (!status.ok()) return Fail(status);
    int taken = 0;
    for (OutboxFrame& frame : frames) {
      if (inFlight_.count(frame.frameId) || taken == room) continue;
      onceAfter_ = std::max(onceAfter_, frame.order);
      if (!frame.rxUtcMs) {
        if (const auto marked = outbox_.MarkRefused(server_, frame.frameId, kNoReceiveTimeText, Now()); !marked.ok()) {
          return Fail(marked);
        }
        ++taken;
        continue;
      }
      const std::string body = SidsFormBody(station_, frame.bytes, *frame.rxUtcMs, version_);
      inFlight_[frame.frameId] = frame.failures;
      sender_.Send(frame.frameId, QByteArray::fromStdString(body));
      ++taken;
    }
    if (taken == 0) break;
  }
  if (inFlight_.empty()) SettleOrWait();
}

void Forwarder::Answered(qint64 frameId, const SidsAnswer& answer) {
  const auto found = inFlight_.find(frameId);
  if (found == inFlight_.end()) return;
  const int failures = found->second + 1;
  inFlight_.erase(found);
  archive::Status marked;
  switch (answer.verdict) {
    case Verdict::Delivered: marked = outbox_.MarkDelivered(server_, frameId, Now()); break;
    case Verdict::Refused: marked = outbox_.MarkRefused(server_, frameId, answer.text, Now()); break;
    case Verdict::Waits: {
      const auto wait = std::max(options_.backOff(failures), answer.retryAfter.value_or(std::chrono::milliseconds(0)));
      marked = outbox_.MarkFailed(server_, frameId, failures, Now() + wait.count(), answer.text);
      break;
    }
  }
  if (!marked.ok()) return Fail(marked);
  OutboxCounts counts;
  if (const auto counted = outbox_.Counts(server_, counts); !counted.ok()) return Fail(counted);
  emit Progress(counts);
  Fill();
}

// Nothing under way: done when nothing waits (or, with `once`, when every
// waiting frame was tried), else asleep until the next one is due.
void Forwarder::SettleOrWait() {
  if (!running_) return;
  OutboxCounts counts;
  if (const auto counted = outbox_.Counts(server_, counts); !counted.ok()) return Fail(counted);
  if (options_.once || (counts.waiting == 0 && !options_.follow)) {
    running_ = false;
    emit Finished(QString());
    return;
  }
  if (counts.waiting == 0) {
    wake_.start(static_cast<int>(kFollowInterval.count()));
    return;
  }
  const int64_t due = counts.nextTryMs.value_or(Now());
  const auto sleep = std::clamp<int64_t>(due - Now(), 1, kLongestSleep.count());
  wake_.start(static_cast<int>(sleep));
}

void Forwarder::Fail(const archive::Status& status) {
  running_ = false;
  wake_.stop();
  emit Finished(QString::fromStdString(status.error));
}

}  // namespace kestavon::forward
