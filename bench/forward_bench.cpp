// Forwarding throughput and the outbox's size:
//   build/bench/forward_bench [--frames N]
// An archive of N frames (a pass of one frame a second) is forwarded through
// its outbox to a SiDS endpoint on 127.0.0.1 that answers every request with
// 200 at once, with 4 requests in flight as the program sends them. It prints
// the frames delivered per second, and how many bytes the outbox adds to the
// archive per frame (the file after a checkpoint, with the outbox and
// without), once every frame is delivered.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/sqlite/sqlite_archive_store.h"
#include "bench_home.h"
#include "forward/forwarder.h"
#include "support/local_http_server.h"

namespace {

constexpr int64_t kFirstRx = 1777629600;  // 2026-05-01 10:00:00 UTC

// The archive's size on the disk once its WAL is folded into it.
long long SizeAfterCheckpoint(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

bool Fail(const kestavon::archive::Status& status) {
  if (status.ok()) return false;
  std::fprintf(stderr, "forward_bench: %s\n", status.error.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const kestavon::bench::OwnHome ownHome;
  int frames = 20000;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--frames" && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
  }
  QCoreApplication app(argc, argv);
  using namespace kestavon;
  const std::string path = std::string(std::getenv("XDG_DATA_HOME")) + "/bench.sqlite";

  // The archive: sensor frames of 120 bytes, one a second.
  {
    std::unique_ptr<archive::SqliteArchiveStore> store;
    if (Fail(archive::SqliteArchiveStore::Open(path, archive::OpenMode::Adding, store))) return 1;
    if (Fail(store->BeginBatch("", kFirstRx)) || Fail(store->BeginSource("bench.kss"))) return 1;
    std::vector<uint8_t> bytes(120);
    const std::vector<double> values(11, 1.5);
    for (int n = 0; n < frames; ++n) {
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((n >> (8 * (i % 3))) + i);
      bytes[0] = 0;
      archive::ArchivedFrame frame;
      frame.bytes = bytes;
      frame.values = values;
      frame.rxUtc = kFirstRx + n;
      frame.rxInStationForm = true;
      frame.rxText = "x";
      frame.place = n;
      bool added = false;
      if (Fail(store->Add(frame, added))) return 1;
      if (store->TransactionFull() && Fail(store->Commit())) return 1;
    }
    if (Fail(store->Commit())) return 1;
  }
  const long long without = SizeAfterCheckpoint(path);

  // The endpoint answers on a thread of its own, as a server would.
  std::atomic<int> port{0};
  std::atomic<int> mostAtOnce{0};
  std::unique_ptr<QThread> serving(QThread::create([&] {
    test::LocalHttpServer endpoint([](const test::HttpRequest&) { return test::HttpAnswer{}; });
    port = endpoint.Port();
    QEventLoop loop;
    loop.exec();
    mostAtOnce = endpoint.MostAtOnce();
  }));
  serving->start();
  while (port == 0) QThread::msleep(1);
  const QUrl server(QStringLiteral("http://127.0.0.1:%1/sids").arg(port.load()));
  std::unique_ptr<archive::SqliteArchiveStore> store;
  if (Fail(archive::SqliteArchiveStore::Open(path, archive::OpenMode::Adding, store))) return 1;
  archive::ArchiveOutbox& outbox = *store->Outbox();
  QElapsedTimer entering;
  entering.start();
  long long entered = 0;
  if (Fail(outbox.Enter(server.toString().toStdString(), {}, entered))) return 1;
  const double enterSeconds = entering.nsecsElapsed() / 1e9;

  forward::Forwarder forwarder(outbox, server, {"DL0ABC", "49.73145", "8.95564", "99999"}, "bench", {});
  std::optional<QString> finished;
  QObject::connect(&forwarder, &forward::Forwarder::Finished, [&](const QString& error) {
    finished = error;
    QCoreApplication::quit();
  });
  QElapsedTimer clock;
  clock.start();
  QTimer::singleShot(0, &forwarder, &forward::Forwarder::Start);
  QCoreApplication::exec();
  const double seconds = clock.nsecsElapsed() / 1e9;
  if (!finished || !finished->isEmpty()) {
    std::fprintf(stderr, "forward_bench: %s\n", finished ? finished->toStdString().c_str() : "did not finish");
    return 1;
  }
  serving->quit();
  serving->wait();
  archive::OutboxCounts counts;
  if (Fail(outbox.Counts(server.toString().toStdString(), counts))) return 1;
  store.reset();
  const long long with = SizeAfterCheckpoint(path);

  std::printf("frames                   %d (entered %lld in %.2f s)\n", frames, entered, enterSeconds);
  std::printf("delivered                %lld in %.2f s, %d in flight at most\n", counts.delivered, seconds,
              forward::SidsSender::kInFlight);
  std::printf("throughput               %.0f frames/s (most requests at once at the endpoint: %d)\n",
              counts.delivered / seconds, mostAtOnce.load());
  std::printf("archive without outbox   %lld bytes (%.1f per frame)\n", without, static_cast<double>(without) / frames);
  std::printf("outbox cost              %.1f bytes per frame (all delivered)\n",
              static_cast<double>(with - without) / frames);
  return counts.delivered == frames ? 0 : 1;
}
