// The TCP client against a server in the test process, on 127.0.0.1.
#include "live/tnc_client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QTcpServer>

#include "generator/pass_simulator.h"
#include "qt_wait.h"
#include "support/load_fixture.h"

namespace kestavon::test {
namespace {

// Listener the session reports to: each stored record is kept as its list and index, and beacon
// changes and recording failures are ignored.
struct Events final : LiveSessionListener {
  void RecordStored(RecordListKind list, int index) override { records.emplace_back(list, index); }
  void BeaconChanged(const std::string&, const std::string&) override {}
  void RecordingFailed(std::error_code) override {}
  std::vector<std::pair<RecordListKind, int>> records;
};

// Copies the bytes into a QByteArray of the same length, for writing to a Qt socket.
QByteArray ToQt(const Bytes& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A few simulated ticks as a TNC sends them, escapes included.
Bytes TncStream(int ticks, uint64_t seed = 3) {
  // Each tick's frames are KISS-framed one by one and appended in order, so the stream is those
  // framed frames back to back.
  gen::PassSimulator pass(seed);
  Bytes stream;
  for (int t = 0; t < ticks; ++t) {
    for (const gen::ReceivedFrame& frame : pass.NextTick()) {
      const Bytes framed = Kiss(frame.bytes);
      stream.insert(stream.end(), framed.begin(), framed.end());
    }
  }
  return stream;
}

class TncClientTest : public LoadFixture {
 protected:
  // Port 0 lets the system choose a free port, and the client is built for whichever port was
  // chosen. The client is not started here: each test calls Start itself. Received signals are
  // counted in passes, and each Reconnecting delay is appended to delays.
  void SetUp() override {
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    client = std::make_unique<TncClient>(session, QStringLiteral("127.0.0.1"), server.serverPort());
    QObject::connect(client.get(), &TncClient::Received, [this] { ++passes; });
    QObject::connect(client.get(), &TncClient::Reconnecting, [this](int delay) { delays.push_back(delay); });
  }
  // Stopping here, before the members are destroyed, ends the client's activity while the session
  // and server it uses still exist.
  void TearDown() override { client->Stop(); }

  // The client's next connection, as the server sees it.
  QTcpSocket* Accept() {
    // Returns nullptr if no connection arrives within WaitUntil's default time. It then also waits
    // for the client's own side to report connected, so a test can send at once; the result of
    // that second wait is not checked.
    if (!WaitUntil([this] { return server.hasPendingConnections(); })) return nullptr;
    QTcpSocket* peer = server.nextPendingConnection();
    WaitUntil([this] { return client->IsConnected(); });
    return peer;
  }
  // flush writes the bytes to the socket now rather than on a later event-loop pass.
  void Send(QTcpSocket* peer, const Bytes& bytes) {
    peer->write(ToQt(bytes));
    peer->flush();
  }

  // Order matters: events and the fixture's ctx must exist before session, which is built from
  // them, and client is destroyed before session and server because it is declared after them.
  Events events;
  LiveSession session{ctx, events};
  QTcpServer server;
  std::unique_ptr<TncClient> client;
  int passes = 0;
  std::vector<int> delays;
};

// Each byte is sent alone and waited for until a Received signal follows, so every byte is its own
// read. The same stream is then decoded in a single Receive on a fresh state, and both states must
// match.
TEST_F(TncClientTest, BytesArrivingOneAtATimeGiveTheRecordsOfOneRead) {
  const Bytes stream = TncStream(3);
  client->Start();
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  for (uint8_t byte : stream) {
    const int before = passes;
    Send(peer, Bytes{byte});
    ASSERT_TRUE(WaitUntil([&] { return passes > before; }, 2000));
  }
  TelemetryState whole;
  FrameDecoder wholeCtx(whole, forms);
  Events wholeEvents;
  LiveSession oneRead(wholeCtx, wholeEvents);
  oneRead.Receive(stream, std::chrono::system_clock::now());
  // Requiring more than one sensor record keeps the comparison below from passing on an empty
  // stream.
  ASSERT_GT(state.SensorCount, 1);
  EXPECT_EQ(state.SensorCount, whole.SensorCount);
  EXPECT_EQ(state.PowerCount, whole.PowerCount);
  EXPECT_EQ(state.BeaconText, whole.BeaconText);
  for (int n = 1; n <= whole.SensorCount; ++n) EXPECT_EQ(state.SensorRecs.at(n).Values, whole.SensorRecs.at(n).Values);
  EXPECT_EQ(session.FramesReceived(), oneRead.FramesReceived());
}

TEST_F(TncClientTest, LostConnectionIsRetriedAndTheFrameItCutIsDropped) {
  const Bytes cut = Kiss(SensorFrame({16, 4, 3, 1, 1, 1}));
  const Bytes whole = Kiss(SensorFrame({16, 4, 3, 2, 2, 2}));
  // Integer half of the framed length: a 21-byte frame is cut after 10 bytes.
  const long half = static_cast<long>(cut.size() / 2);
  client->Start();
  QTcpSocket* first = Accept();
  ASSERT_NE(first, nullptr);
  Send(first, Bytes(cut.begin(), cut.begin() + half));
  // Waiting for the half to be read makes the abort cut a frame already open in the client, not
  // data still unread.
  ASSERT_TRUE(WaitUntil([&] { return passes > 0; }));
  first->abort();
  ASSERT_TRUE(WaitUntil([&] { return !delays.empty(); }));
  EXPECT_EQ(delays.front(), TncClient::kFirstRetryMs);

  QTcpSocket* second = Accept();
  ASSERT_NE(second, nullptr);
  Send(second, Concat({Bytes(cut.begin() + half, cut.end()), whole}));
  // The cut frame's tail arrives first on the new connection; only the whole frame, with time
  // fields 2,2,2, may be stored.
  ASSERT_TRUE(WaitUntil([&] { return state.SensorCount == 1; }));
  EXPECT_EQ(state.SensorRecs.at(1).ObcTime, "2016-04-03 02:02:02");
  EXPECT_EQ(session.FramesReceived(), 1);
  // Dropped, but counted for the summary.
  EXPECT_EQ(session.summary().cutFrames, 1);
  // The delay starts again from the shortest after a connection was made.
  second->abort();
  ASSERT_TRUE(WaitUntil([&] { return delays.size() == 2; }));
  EXPECT_EQ(delays[1], TncClient::kFirstRetryMs);
}

TEST_F(TncClientTest, RefusedConnectionIsRetriedWithGrowingDelays) {
  const quint16 port = server.serverPort();
  // The port number is kept so the server can listen on it again later.
  server.close();  // nothing listens there now: refused
  client->Start();
  // Delays double from 500 ms: 500 + 1000 + 2000 = 3500 ms of waiting fits inside the 6000 ms
  // limit.
  ASSERT_TRUE(WaitUntil([&] { return delays.size() >= 3; }, 6000));
  EXPECT_EQ(delays[0], 500);
  EXPECT_EQ(delays[1], 1000);
  EXPECT_EQ(delays[2], 2000);
  EXPECT_FALSE(client->EverConnected());
  EXPECT_EQ(client->LastError(), QStringLiteral("Connection refused"));
  // Listening on the same port again lets the next retry succeed, which flips EverConnected.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  EXPECT_TRUE(client->EverConnected());
}

TEST_F(TncClientTest, FloodIsReadInBoundedPassesAndDecodedWhole) {
  const Bytes frame = Kiss(SensorFrame());
  Bytes flood;
  // With 30000 copies of one frame sent in a single write, every frame must be counted even though
  // only kRecordCapacity are stored.
  const int frames = 30000;  // past the list's capacity: the rest is counted as not stored
  for (int i = 0; i < frames; ++i) flood.insert(flood.end(), frame.begin(), frame.end());
  client->Start();
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  Send(peer, flood);
  ASSERT_TRUE(WaitUntil([&] { return session.summary().frames.sensor == frames; }, 20000));
  EXPECT_EQ(state.SensorCount, kRecordCapacity);
  EXPECT_EQ(session.summary().notStoredSensor, frames - kRecordCapacity);
  // At most 64 KiB per event pass, so the loop ran many times in between.
  EXPECT_GE(passes, static_cast<int>(flood.size() / (64 * 1024)));
}

TEST_F(TncClientTest, StopDropsTheOpenFrameAndEndsTheAttempts) {
  const Bytes framed = Kiss(SensorFrame());
  client->Start();
  QTcpSocket* peer = Accept();
  ASSERT_NE(peer, nullptr);
  // A power frame, then a sensor frame without its last byte, so one frame is left open when Stop
  // is called.
  Send(peer, Concat({Kiss(PowerFrame()), Bytes(framed.begin(), framed.end() - 1)}));
  ASSERT_TRUE(WaitUntil([&] { return state.PowerCount.has_value(); }));
  client->Stop();
  // This byte would end the open frame if the client still read after Stop.
  Send(peer, Bytes{kiss::kFend});
  // A predicate that never holds makes this a plain 800 ms spin of the event loop.
  WaitUntil([] { return false; }, 800);  // longer than the first retry delay
  EXPECT_EQ(state.SensorCount, 0);
  EXPECT_TRUE(delays.empty());
  EXPECT_FALSE(server.hasPendingConnections());
}

// Returns -1 when getsockopt fails, so a failed read never matches an expected option value.
int SocketOption(qintptr fd, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  if (::getsockopt(static_cast<int>(fd), level, name, &value, &size) != 0) return -1;
  return value;
}

// The TNC connection carries keep-alive probes with the times it was given:
// the program's own (a dead link found within a minute) and shortened ones.
TEST_F(TncClientTest, ConnectionCarriesKeepAliveWithItsTimes) {
  using std::chrono::seconds;
  const struct {
    KeepAliveTimes times;
    int idle, interval, probes, userTimeoutMs;
  } rows[] = {{KeepAliveTimes{}, 30, 10, 3, 60000}, {KeepAliveTimes{seconds(2), seconds(1), 4}, 2, 1, 4, 6000}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.idle);
    // Each row uses its own client on the fixture's server; the unique_ptr below deletes the
    // accepted socket before the next row.
    TncClient probed(session, QStringLiteral("127.0.0.1"), server.serverPort(), nullptr, row.times);
    probed.Start();
    ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    ASSERT_TRUE(WaitUntil([&] { return probed.IsConnected(); }));
    const qintptr fd = probed.SocketDescriptor();
    EXPECT_EQ(SocketOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), row.idle);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), row.interval);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPCNT), row.probes);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), row.userTimeoutMs);
    probed.Stop();
  }
}

}  // namespace
}  // namespace kestavon::test
