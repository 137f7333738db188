// The window connected to a TNC that sends 1,000 frames a second (a thread
// of this program plays it over 127.0.0.1): the longest stretch without an
// event pass, which is how long a click could wait, and how often the window
// redrew. Run on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/bench/live_window_bench [SECONDS]
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "capture/kiss_bytes.h"
#include "generator/pass_simulator.h"
#include "loopback_listener.h"
#include "viewer/window/form1.h"
#include "bench_home.h"

int main(int argc, char** argv) {
  const kestavon::bench::OwnHome ownHome;
  if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  uint16_t port = 0;
  const int listener = kestavon::bench::ListenOnLoopback(port);
  if (listener < 0) {
    std::fprintf(stderr, "live_window_bench: cannot listen on 127.0.0.1\n");
    return 1;
  }

  // Ten frames every 10 ms of a simulated pass.
  std::atomic<long> sent{0};
  std::thread tnc([&] {
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    kestavon::gen::PassSimulator pass(9);
    std::vector<std::vector<uint8_t>> frames;
    while (frames.size() < 2000) {
      for (const auto& frame : pass.NextTick()) frames.push_back(kestavon::kiss::Framed(frame.bytes));
    }
    const auto start = std::chrono::steady_clock::now();
    for (long tick = 0; tick < seconds * 100L; ++tick) {
      std::vector<uint8_t> burst;
      for (int i = 0; i < 10; ++i) {
        const auto& frame = frames[static_cast<size_t>(sent++) % frames.size()];
        burst.insert(burst.end(), frame.begin(), frame.end());
      }
      if (::send(peer, burst.data(), burst.size(), MSG_NOSIGNAL) < 0) break;
      std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (tick + 1)));
    }
    ::close(peer);
  });

  kestavon::Form1::Options options;
  options.connectDialog = [&](QWidget*) {
    return std::optional<kestavon::ConnectChoice>(
        kestavon::ConnectChoice{QStringLiteral("127.0.0.1"), port, QString()});
  };
  kestavon::Form1 window(std::move(options));
  window.show();
  window.OnConnectTnc();

  // A zero timer runs once per event pass; the longest time between two runs
  // is the longest stretch without one.
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  qint64 longest = 0;              // start-up (first show) included
  qint64 longestWhileSending = 0;  // once frames flow
  QTimer pass;
  QObject::connect(&pass, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (last != 0) {
      longest = std::max(longest, now - last);
      if (sent > 0) longestWhileSending = std::max(longestWhileSending, now - last);
    }
    last = now;
  });
  pass.start(0);
  int statusChanges = 0;
  auto* status = window.findChild<QLineEdit*>(QStringLiteral("Text4"));
  QObject::connect(status, &QLineEdit::textChanged, [&] { ++statusChanges; });
  QTimer::singleShot(seconds * 1000 + 500, &app, &QApplication::quit);
  app.exec();
  tnc.join();
  ::close(listener);

  const long frames = window.Live() ? window.Live()->Session().FramesReceived() : 0;
  std::printf("window at 1000 frames/s for %d s: %ld of %ld frames decoded\n"
              "longest stretch without an event pass: %.1f ms while frames arrive, %.1f ms including start-up\n"
              "status line redrawn %d times (%.1f a second)\n",
              seconds, frames, sent.load(), static_cast<double>(longestWhileSending) / 1e6,
              static_cast<double>(longest) / 1e6, statusChanges, statusChanges / (seconds + 0.5));
  return 0;
}
