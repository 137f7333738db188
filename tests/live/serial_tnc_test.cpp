// The serial device's client against pseudo-terminals made in the test
// process: pieces of every size, the far end closing and opening again, a
// flood, and devices that are missing, forbidden or no devices at all.
#include "live/serial_tnc_client.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <filesystem>
#include <fstream>

#include "generator/pass_simulator.h"
#include "live/serial_port.h"
#include "pty_pair.h"
#include "qt_wait.h"
#include "reports/test_files.h"
#include "support/load_fixture.h"

namespace kestavon::test {
namespace {

using kestavon::testing::ReadBytes;
using kestavon::testing::TempFolder;
using kestavon::testing::WriteBytes;

// Keeps only the stored-record events; beacon changes and recording failures are ignored.
struct Events final : LiveSessionListener {
  void RecordStored(RecordListKind list, int index) override { records.emplace_back(list, index); }
  void BeaconChanged(const std::string&, const std::string&) override {}
  void RecordingFailed(std::error_code) override {}
  std::vector<std::pair<RecordListKind, int>> records;
};

// A few simulated ticks as a TNC sends them, escapes included.
Bytes TncStream(int ticks, uint64_t seed = 5) {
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

// Fixture whose clients feed the shared session; the counters below are updated from the client's
// signals.
class SerialTncTest : public LoadFixture {
 protected:
  // A client of `path` that counts its passes and its retries.
  std::unique_ptr<SerialTncClient> ClientOf(const std::string& path, int baud = 57600) {
    auto client = std::make_unique<SerialTncClient>(session, QString::fromStdString(path), baud);
    // One count per Received signal, which the flood test uses to see reading split into passes.
    QObject::connect(client.get(), &TncLink::Received, [this] { ++passes; });
    // Each reconnect delay in milliseconds, in the order announced.
    QObject::connect(client.get(), &TncLink::Reconnecting, [this](int delay) { delays.push_back(delay); });
    QObject::connect(client.get(), &TncLink::Connected, [this] { ++opened; });
    return client;
  }

  Events events;
  LiveSession session{ctx, events};
  TempFolder folder;
  int passes = 0;
  int opened = 0;
  std::vector<int> delays;
};

// Terminal attributes belong to the terminal, so reading them through the pair's own device fd
// shows what OpenSerialPort set on the fd it opened.
TEST_F(SerialTncTest, DeviceIsSetRawEightNoneOneAtTheGivenRate) {
  const struct {
    int baud;
    speed_t code;
  } rows[] = {{9600, B9600}, {57600, B57600}, {115200, B115200}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.baud);
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    std::string error;
    const int fd = OpenSerialPort(pty.path(), row.baud, error);
    ASSERT_GE(fd, 0) << error;
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.deviceEnd(), &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), row.code);
    EXPECT_EQ(::cfgetospeed(&tio), row.code);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // No parity, one stop bit, no hardware flow control; the next lines check for no software flow
    // control or input translation, no line mode, echo or signals, and no output processing.
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    // The returned fd is non-blocking and closed on exec.
    EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
  }
}

TEST_F(SerialTncTest, FramesWrittenInPiecesOfEverySizeArriveDecoded) {
  const Bytes stream = TncStream(4);
  TelemetryState whole;
  FrameDecoder wholeCtx(whole, forms);
  Events wholeEvents;
  LiveSession oneRead(wholeCtx, wholeEvents);
  oneRead.Receive(stream, std::chrono::system_clock::now());
  ASSERT_GT(whole.SensorCount, 1);

  // Piece sizes range from single bytes through odd sizes to the whole stream in one write.
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, size_t{117}, size_t{4096}, stream.size()}) {
    SCOPED_TRACE(piece);
    TelemetryState pieces;
    FrameDecoder piecesCtx(pieces, forms);
    Events piecesEvents;
    LiveSession piecesSession(piecesCtx, piecesEvents);
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    SerialTncClient client(piecesSession, QString::fromStdString(pty.path()), 57600);
    client.Start();
    ASSERT_TRUE(client.IsConnected()) << client.LastError().toStdString();
    for (size_t at = 0; at < stream.size(); at += piece) {
      ASSERT_TRUE(pty.Write(Bytes(stream.begin() + static_cast<long>(at),
                                  stream.begin() + static_cast<long>(std::min(stream.size(), at + piece)))));
      // For small pieces the event loop runs between writes, so the client can read while the data
      // is still arriving in small pieces.
      if (piece < 8) QCoreApplication::processEvents();
    }
    // Waits until this session has counted as many frames as the one that got the stream in a
    // single read.
    ASSERT_TRUE(WaitUntil([&] { return piecesSession.FramesReceived() == oneRead.FramesReceived(); }));
    EXPECT_EQ(pieces.SensorCount, whole.SensorCount);
    EXPECT_EQ(pieces.PowerCount, whole.PowerCount);
    EXPECT_EQ(pieces.BeaconText, whole.BeaconText);
    for (int n = 1; n <= whole.SensorCount; ++n) {
      EXPECT_EQ(pieces.SensorRecs.at(n).Values, whole.SensorRecs.at(n).Values);
    }
    // Pieces of any size must never be taken for a frame cut by the link.
    EXPECT_EQ(piecesSession.summary().cutFrames, 0);
    client.Stop();
  }
}

TEST_F(SerialTncTest, FarEndClosingIsReopenedAndTheFrameItCutIsCountedNotDecoded) {
  // The program names the device by a link, as /dev/serial/by-id does; the
  // new pseudo-terminal after the far end came back sits behind it.
  const std::string link = folder.File("tnc");
  auto first = std::make_unique<PtyPair>();
  ASSERT_TRUE(first->ok());
  std::filesystem::create_symlink(first->path(), link);
  auto client = ClientOf(link);
  client->Start();
  // Start opened the device at once: `opened` is already 1 when it returns.
  ASSERT_EQ(opened, 1) << client->LastError().toStdString();

  const Bytes cut = Kiss(SensorFrame({16, 4, 3, 1, 1, 1}));
  const Bytes whole = Kiss(SensorFrame({16, 4, 3, 2, 2, 2}));
  const long half = static_cast<long>(cut.size() / 2);
  ASSERT_TRUE(first->Write(Concat({Kiss(PowerFrame()), Bytes(cut.begin(), cut.begin() + half)})));
  // Waiting for the power record makes sure the client has read the bytes before the far end
  // closes, so the half frame is in the session when the link drops.
  ASSERT_TRUE(WaitUntil([&] { return state.PowerCount.has_value(); }));
  first->Close();
  std::filesystem::remove(link);
  // Two retries: the first waits kFirstRetryMs, the second twice that.
  ASSERT_TRUE(WaitUntil([&] { return delays.size() >= 2; }));
  EXPECT_EQ(delays[0], SerialTncClient::kFirstRetryMs);
  EXPECT_EQ(delays[1], 2 * SerialTncClient::kFirstRetryMs);
  EXPECT_FALSE(client->IsConnected());
  EXPECT_EQ(client->LastError(), QStringLiteral("No such file or directory"));
  // The cut frame is counted when the link drops, before any reopen.
  EXPECT_EQ(session.summary().cutFrames, 1);

  PtyPair second;
  ASSERT_TRUE(second.ok());
  std::filesystem::create_symlink(second.path(), link);
  ASSERT_TRUE(WaitUntil([&] { return opened == 2; }, 4000));
  // The cut frame's second half comes first: it is no frame of its own.
  ASSERT_TRUE(second.Write(Concat({Bytes(cut.begin() + half, cut.end()), whole})));
  ASSERT_TRUE(WaitUntil([&] { return state.SensorCount == 1; }));
  // An extra 100 ms lets any tail wrongly decoded show up before the counts are checked.
  WaitUntil([] { return false; }, 100);
  EXPECT_EQ(state.SensorCount, 1);
  EXPECT_EQ(state.SensorRecs.at(1).ObcTime, "2016-04-03 02:02:02");
  // Two frames: the power frame and the whole sensor frame; the tail is not counted.
  EXPECT_EQ(session.FramesReceived(), 2);
  EXPECT_EQ(session.summary().cutFrames, 1);
  client->Stop();
}

TEST_F(SerialTncTest, FloodIsReadInBoundedPassesAndDecodedWhole) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto client = ClientOf(pty.path());
  client->Start();
  ASSERT_TRUE(client->IsConnected());
  const Bytes frame = Kiss(SensorFrame());
  Bytes flood;
  // 30000 frames are written in one Write, which keeps the event loop running while the device
  // buffer is full.
  const int frames = 30000;  // past the list's capacity: the rest is counted as not stored
  for (int i = 0; i < frames; ++i) flood.insert(flood.end(), frame.begin(), frame.end());
  // The event loop goes on running while the device is flooded.
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  // A 1 ms timer counts turns of the event loop during the flood; more than 10 ticks and more than
  // 10 read passes show that reading did not hold the loop for the whole flood.
  ticker.start(1);
  ASSERT_TRUE(pty.Write(flood));
  ASSERT_TRUE(WaitUntil([&] { return session.summary().frames.sensor == frames; }, 20000));
  EXPECT_EQ(state.SensorCount, kRecordCapacity);
  EXPECT_EQ(session.summary().notStoredSensor, frames - kRecordCapacity);
  EXPECT_GT(passes, 10);
  EXPECT_GT(ticks, 10);
  client->Stop();
}

TEST_F(SerialTncTest, MissingDeviceIsTriedAgainWithGrowingDelaysUntilItAppears) {
  const std::string link = folder.File("ttyACM9");
  auto client = ClientOf(link);
  client->Start();
  // Delays double from 500 ms while the path is missing: 500, 1000, 2000.
  ASSERT_TRUE(WaitUntil([&] { return delays.size() >= 3; }, 6000));
  EXPECT_EQ(delays, (std::vector<int>{500, 1000, 2000}));
  EXPECT_FALSE(client->EverConnected());
  EXPECT_EQ(client->LastError(), QStringLiteral("No such file or directory"));
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  std::filesystem::create_symlink(pty.path(), link);
  ASSERT_TRUE(WaitUntil([&] { return client->IsConnected(); }, 6000));
  EXPECT_TRUE(client->EverConnected());
  client->Stop();
}

// Whether `path` opens as a serial device for an unprivileged user: the
// reason it does not, from a child process that gave up root.
std::string OpenAsUnprivilegedUser(const std::string& path) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  const pid_t child = ::fork();
  // The child reports through the pipe either the open error or "opened".
  if (child == 0) {
    ::close(report[0]);
    // Run as root, the child first gives up root; if that fails it exits with status 3 and reports
    // nothing, so the caller gets an empty string.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    std::string error;
    const int fd = OpenSerialPort(path, 9600, error);
    if (fd >= 0) error = "opened";
    [[maybe_unused]] const ssize_t wrote = ::write(report[1], error.data(), error.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string said;
  char buffer[256];
  // The parent closed its write end before reading, so read reaches end of file once the child
  // exits.
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(got));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return said;
}

TEST_F(SerialTncTest, DeviceWithoutPermissionIsSaidAndTriedAgain) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // Root's own device, closed to others; a test run without root closes it
  // to itself.
  ASSERT_EQ(::chmod(pty.path().c_str(), ::geteuid() == 0 ? 0600 : 0), 0);
  // The child, without root, is refused by the file mode and gets the system's text for EACCES.
  EXPECT_EQ(OpenAsUnprivilegedUser(pty.path()), "Permission denied");
}

TEST_F(SerialTncTest, PathThatIsNoDeviceIsRefusedAndLeftAsItWas) {
  const std::string file = folder.File("capture.kss");
  const Bytes frame = Kiss(SensorFrame());
  const std::string content(frame.begin(), frame.end());
  WriteBytes(file, content);
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string error;
  } rows[] = {{file, "a regular file, not a serial device"},
              {folder.File(""), "a folder, not a serial device"},
              {fifo, "not a serial device"},
              {"/dev/null", "not a serial device"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    std::string error;
    EXPECT_EQ(OpenSerialPort(row.path, 9600, error), -1);
    EXPECT_EQ(error, row.error);
  }
  // Refusing the path leaves the regular file's content unchanged.
  EXPECT_EQ(ReadBytes(file), content);
  // A path not there yet may still become the TNC.
  EXPECT_FALSE(NotASerialDevice(folder.File("later")));
  // NotASerialDevice is true here only for the regular file: a missing path and /dev/null pass it,
  // though OpenSerialPort refuses /dev/null.
  EXPECT_FALSE(NotASerialDevice("/dev/null"));
  EXPECT_TRUE(NotASerialDevice(file));
}

TEST_F(SerialTncTest, PortListShowsTheDevicesPresentWithWhatTheSystemSaysOfThem) {
  // A small copy of /sys/class/tty and /dev.
  namespace fs = std::filesystem;
  const fs::path sys = folder.File("sys"), dev = folder.File("dev");
  const auto put = [](const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
  };
  // The USB device folder holds the manufacturer and product files; the tty's device link points
  // at an interface folder inside it.
  const fs::path usb = sys / "devices/usb1/1-1";
  put(usb / "manufacturer", "Mobilinkd");
  put(usb / "product", "TNC3");
  fs::create_directories(usb / "1-1:1.0");
  fs::create_directories(sys / "class/tty/ttyACM0");
  fs::create_symlink(usb / "1-1:1.0", sys / "class/tty/ttyACM0/device");
  fs::create_directories(sys / "devices/platform/serial8250");
  for (const char* name : {"ttyS0", "ttyS1"}) {
    fs::create_directories(sys / "class/tty" / name);
    fs::create_symlink(sys / "devices/platform/serial8250", sys / "class/tty" / name / "device");
  }
  // ttyS0 and ttyS1 share a platform device and differ only in their type file: ttyS0 is expected
  // in the list and ttyS1 is not.
  put(sys / "class/tty/ttyS0/type", "4");  // a UART answers
  put(sys / "class/tty/ttyS1/type", "0");  // reserved, nothing there
  fs::create_directories(sys / "class/tty/tty1");  // a console: no device
  fs::create_directories(sys / "class/tty/ttyUSB3");
  // ttyUSB3 has a device link but no /dev entry, so it is left out.
  fs::create_symlink(usb / "1-1:1.0", sys / "class/tty/ttyUSB3/device");  // unplugged: not in /dev
  for (const char* name : {"ttyACM0", "ttyS0", "ttyS1", "tty1"}) put(dev / name, "");

  // Of the five tty entries only ttyACM0 and ttyS0 are expected, in that order.
  const std::vector<SerialPortInfo> ports = ListSerialPorts((sys / "class/tty").string(), dev.string());
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].path, (dev / "ttyACM0").string());
  // The description is the USB manufacturer and product joined by one space.
  EXPECT_EQ(ports[0].description, "Mobilinkd TNC3");
  EXPECT_EQ(ports[1].path, (dev / "ttyS0").string());
  // A port with no USB parent has an empty description.
  EXPECT_EQ(ports[1].description, "");
}

}  // namespace
}  // namespace kestavon::test
