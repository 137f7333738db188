// A TNC whose link dies without a word. The client and the TNC are in two
// network namespaces of the test's own, joined by a veth pair; taking the
// TNC's end of the pair down makes every packet vanish, as when the TNC's
// host loses power or its Wi-Fi. With shortened keep-alive times the client
// must notice within seconds, try again, and connect once the link is back.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "live/tnc_client.h"
#include "qt_wait.h"
#include "support/load_fixture.h"

namespace kestavon::test {
namespace {

using std::chrono::seconds;
constexpr const char* kTncAddress = "10.231.0.2";
constexpr uint16_t kTncPort = 8001;

struct NoEvents final : LiveSessionListener {
  void RecordStored(RecordListKind, int) override {}
  void BeaconChanged(const std::string&, const std::string&) override {}
  void RecordingFailed(std::error_code) override {}
};

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

int OpenOwnNamespace() { return ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC); }

class DeadLinkTest : public LoadFixture {
 protected:
  void TearDown() override {
    for (int fd : {peer_, listener_, tncSide_, clientSide_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  // Runs `command` in the TNC's namespace.
  bool OnTncSide(const std::string& command) {
    if (::setns(tncSide_, CLONE_NEWNET) != 0) return false;
    const bool ok = Shell(command);
    return ::setns(clientSide_, CLONE_NEWNET) == 0 && ok;
  }
  // The client's next connection, as the TNC sees it.
  int Accept(int timeoutMs) {
    int fd = -1;
    WaitUntil([&] { return (fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; }, timeoutMs);
    return fd;
  }
  void Send(int fd, const Bytes& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  int clientSide_ = -1;
  int tncSide_ = -1;
  int listener_ = -1;
  int peer_ = -1;
};

TEST_F(DeadLinkTest, SilentDeadPeerIsFoundByKeepAliveAndReconnected) {
  if (::unshare(CLONE_NEWNET) != 0) {
    GTEST_SKIP() << "no network namespace of our own (" << std::strerror(errno) << ")";
  }
  clientSide_ = OpenOwnNamespace();
  ASSERT_GE(clientSide_, 0);
  ASSERT_EQ(::unshare(CLONE_NEWNET), 0) << std::strerror(errno);
  tncSide_ = OpenOwnNamespace();
  ASSERT_GE(tncSide_, 0);
  ASSERT_EQ(::setns(clientSide_, CLONE_NEWNET), 0) << std::strerror(errno);
  const std::string tncNamespace = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(tncSide_);
  if (!Shell("ip link add kdl0 type veth peer name kdl1 netns " + tncNamespace)) {
    GTEST_SKIP() << "no veth pair could be made";
  }
  ASSERT_TRUE(Shell("ip addr add 10.231.0.1/24 dev kdl0 && ip link set kdl0 up"));
  ASSERT_TRUE(OnTncSide(std::string("ip addr add ") + kTncAddress + "/24 dev kdl1 && ip link set kdl1 up"));

  // The TNC's listening socket belongs to the TNC's namespace for good.
  ASSERT_EQ(::setns(tncSide_, CLONE_NEWNET), 0);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kTncPort);
  ::inet_pton(AF_INET, kTncAddress, &address.sin_addr);
  const int bound = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ASSERT_EQ(::setns(clientSide_, CLONE_NEWNET), 0);
  ASSERT_EQ(bound, 0) << std::strerror(errno);
  ASSERT_EQ(::listen(listener_, 4), 0);

  NoEvents events;
  LiveSession session(ctx, events);
  TncClient client(session, QString::fromLatin1(kTncAddress), kTncPort, nullptr,
                   KeepAliveTimes{seconds(1), seconds(1), 2});
  int reconnects = 0;
  QObject::connect(&client, &TncClient::Reconnecting, [&](int) { ++reconnects; });
  client.Start();
  peer_ = Accept(5000);
  ASSERT_GE(peer_, 0) << "the client did not connect";
  Send(peer_, Kiss(SensorFrame({16, 4, 3, 1, 1, 1})));
  ASSERT_TRUE(WaitUntil([&] { return state.SensorCount == 1; }));

  // The TNC's host vanishes: no close, no reset, nothing comes back.
  ASSERT_TRUE(OnTncSide("ip link set kdl1 down"));
  QElapsedTimer silence;
  silence.start();
  ASSERT_TRUE(WaitUntil([&] { return reconnects > 0; }, 20000))
      << "the dead link was not noticed; still connected: " << client.IsConnected();
  // 1 s of silence, then two unanswered probes a second apart.
  EXPECT_GE(silence.elapsed(), 1500);
  EXPECT_EQ(client.LastError().toStdString(), "Connection timed out");

  // The link comes back: the client's attempts reach the TNC again.
  ASSERT_TRUE(OnTncSide("ip link set kdl1 up"));
  const int second = Accept(20000);
  ASSERT_GE(second, 0) << "no new connection after the link came back; last error: "
                       << client.LastError().toStdString();
  ::close(peer_);
  peer_ = second;
  ASSERT_TRUE(WaitUntil([&] { return client.IsConnected(); }));
  Send(peer_, Kiss(SensorFrame({16, 4, 3, 2, 2, 2})));
  ASSERT_TRUE(WaitUntil([&] { return state.SensorCount == 2; }));
  client.Stop();
}

}  // namespace
}  // namespace kestavon::test
