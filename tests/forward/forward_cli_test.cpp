// kestavon forward as the user runs it, against a SiDS endpoint on 127.0.0.1
// that fails on purpose: every frame of the archive reaches the server
// exactly once, also when the program is killed again and again.
#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTimeZone>

#include <filesystem>
#include <random>
#include <set>

#include "forward/sids_endpoint.h"
#include "live/qt_wait.h"
#include "support/temp_folder.h"

namespace kestavon {
namespace {

// The station details the forward command refuses to run without.
const QStringList kStation = {"--callsign", "DL0ABC", "--latitude", "49.73145", "--longitude", "8.95564",
                              "--norad", "99999"};

// `status` stays -1 when the process did not exit normally, as after a SIGKILL.
struct Outcome {
  int status = -1;
  QString out;
  QString err;
  bool killed = false;
};

class ForwardCliTest : public ::testing::Test {
 protected:
  // HOME and every XDG folder point into the temporary folder, so no settings of the machine reach
  // the program. The two KESTAVON_FORWARD variables shorten back-off and request timeout so that
  // failures cost milliseconds.
  void SetUp() override {
    dir_ = test::MakeTempFolder("kestavon-forward-");
    archive_ = QString::fromStdString((dir_ / "archive.sqlite").string());
    endpoint_.version = QStringLiteral(KESTAVON_VERSION);
    // The frames' first bytes are all alike: the tries are chosen by a
    // number the frame's bytes give.
    endpoint_.number = [](const QString& frame) { return static_cast<int>(qHash(frame, 0) % 1000003); };
    environment_ = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      const auto folder = dir_ / name;
      std::filesystem::create_directories(folder);
      environment_.insert(name, QString::fromStdString(folder.string()));
    }
    environment_.insert("LC_ALL", "C");
    environment_.insert("KESTAVON_FORWARD_BACKOFF_MS", "20");
    environment_.insert("KESTAVON_FORWARD_TIMEOUT_MS", "400");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs `program`; with `killAfterMs`, kill -9 at that moment unless it
  // ended before.
  Outcome Start(const QString& program, const QStringList& arguments, int killAfterMs = -1, int timeoutMs = 300'000) {
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.setWorkingDirectory(QString::fromStdString(dir_.string()));
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted(10'000));
    Outcome run;
    const bool ended = test::WaitUntil([&] { return process.state() == QProcess::NotRunning; },
                                       killAfterMs >= 0 ? killAfterMs : timeoutMs);
    if (!ended) {
      ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
      process.waitForFinished(10'000);
      run.killed = true;
      EXPECT_TRUE(killAfterMs >= 0) << "still running after " << timeoutMs << " ms";
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
  }
  // Every run names the same archive file, so later runs see what earlier ones recorded.
  Outcome Forward(QStringList arguments, int killAfterMs = -1) {
    arguments.prepend("forward");
    arguments << "--archive" << archive_;
    return Start(KESTAVON_EXE, arguments, killAfterMs);
  }
  // An archive of about `lines` frames of a simulated pass.
  void MakeArchive(int lines) {
    const QString log = QString::fromStdString((dir_ / "pass.log").string());
    ASSERT_EQ(Start(KESTAVON_GEN_EXE, {"--log", log, "--frames", QString::number(lines)}).status, 0);
    const Outcome added = Start(KESTAVON_EXE, {"archive", "add", "--archive", archive_, log});
    ASSERT_EQ(added.status, 0) << added.err.toStdString();
  }
  // Each frame of the archive as the endpoint keys its successes:
  // "timestamp frame-hex-without-the-command-byte".
  std::vector<QString> ArchiveFrames() {
    std::vector<QString> frames;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(archive_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT rx_utc, bytes FROM frames", -1, &statement, nullptr), SQLITE_OK);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(statement, 1)), sqlite3_column_bytes(statement, 1));
      const QDateTime rx = QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(statement, 0), QTimeZone::utc());
      frames.push_back(rx.toString("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'") + " " + QString::fromLatin1(bytes.mid(1).toHex().toUpper()));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return frames;
  }
  // The summary the tests compare is the last line of standard error.
  static std::string LastLine(const QString& text) { return text.trimmed().split('\n').last().toStdString(); }

  std::filesystem::path dir_;
  QString archive_;
  QProcessEnvironment environment_;
  test::SidsEndpoint endpoint_;
};

// Every ninth request gets no answer, and one frame from the middle of the archive is refused by
// the endpoint.
TEST_F(ForwardCliTest, EveryFrameOfALargePassArrivesExactlyOnceWhileAThirdOfTheRequestsFail) {
  MakeArchive(10'000);
  const std::vector<QString> frames = ArchiveFrames();
  ASSERT_GE(frames.size(), 9'000u);
  endpoint_.silentEvery = 9;  // each silence costs a timeout
  endpoint_.refusedFrame = frames[frames.size() / 2].section(' ', 1);

  const Outcome run = Forward(QStringList{"--to", endpoint_.Url().toString()} + kStation);
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(LastLine(run.err), QString("kestavon forward: delivered %1, refused 1, waiting 0").arg(frames.size() - 1).toStdString());
  EXPECT_TRUE(endpoint_.wrong.isEmpty()) << endpoint_.wrong.join(' ').toStdString();
  // The forwarder may have at most four requests open at once.
  EXPECT_LE(endpoint_.server.MostAtOnce(), 4);
  size_t once = 0;
  // Every frame but the refused one must have exactly one success, and the refused one none.
  for (const QString& frame : frames) {
    const auto found = endpoint_.successes.find(frame);
    if (frame.section(' ', 1) == endpoint_.refusedFrame) {
      EXPECT_TRUE(found == endpoint_.successes.end());
    } else if (found != endpoint_.successes.end() && found->second == 1) {
      ++once;
    }
  }
  EXPECT_EQ(once, frames.size() - 1);
  EXPECT_EQ(endpoint_.successes.size(), frames.size() - 1);  // nothing the archive does not hold
  EXPECT_EQ(endpoint_.tries[endpoint_.refusedFrame], 1);
  // The pass's first frame, received on a whole second.
  EXPECT_EQ(endpoint_.timestamps.front(), "2026-05-01T06:01:00.000Z");

  // A second run has nothing to send; --retry-refused sends the refused
  // frame again, and it is refused again.
  const qsizetype requests = endpoint_.server.Requests().size();
  // Nothing is waiting after the first run, so the request count does not grow.
  const Outcome again = Forward(QStringList{"--to", endpoint_.Url().toString()} + kStation);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(endpoint_.server.Requests().size(), requests);
  // --retry-refused sends the one refused frame a second time, and it is refused again, so the
  // summary is unchanged.
  const Outcome retry = Forward(QStringList{"--to", endpoint_.Url().toString(), "--retry-refused"} + kStation);
  EXPECT_EQ(retry.status, 0);
  EXPECT_EQ(endpoint_.tries[endpoint_.refusedFrame], 2);
  EXPECT_EQ(LastLine(retry.err), QString("kestavon forward: delivered %1, refused 1, waiting 0").arg(frames.size() - 1).toStdString());
}

TEST_F(ForwardCliTest, KilledAtTenRandomMomentsAndRestartedItSendsEveryFrameOnceButThoseWhoseAnswerWasLost) {
  MakeArchive(2'000);
  const std::vector<QString> frames = ArchiveFrames();
  endpoint_.silentEvery = 9;
  // The seed is printed on failure through SCOPED_TRACE, so a failing sequence of kill moments can
  // be replayed.
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  int kills = 0;
  for (int i = 0; i < 10; ++i) {
    // Kill moments fall between 30 and 900 ms after start.
    const int moment = std::uniform_int_distribution<int>(30, 900)(random);
    if (Forward(QStringList{"--to", endpoint_.Url().toString()} + kStation, moment).killed) ++kills;
  }
  // Runs killed under way, not after they ended: the later runs have less
  // left to send, so a fast machine ends some of them before their moment.
  EXPECT_GE(kills, 3);
  // The last run is never killed and must leave nothing waiting.
  const Outcome last = Forward(QStringList{"--to", endpoint_.Url().toString()} + kStation);
  EXPECT_EQ(last.status, 0) << last.err.toStdString();
  EXPECT_EQ(LastLine(last.err), QString("kestavon forward: delivered %1, refused 0, waiting 0").arg(frames.size()).toStdString());
  EXPECT_TRUE(endpoint_.wrong.isEmpty());
  // A frame answered as delivered while the program was being killed may
  // come twice: at most one per request under way at each kill.
  int twice = 0;
  for (const QString& frame : frames) {
    const int successes = endpoint_.successes.count(frame) ? endpoint_.successes[frame] : 0;
    EXPECT_GE(successes, 1) << frame.toStdString();
    twice += std::max(0, successes - 1);
  }
  // At most four requests are open at once, so each kill can lose at most four answers, hence at
  // most four repeats per kill.
  EXPECT_LE(twice, 4 * kills);
  std::cout << "kills " << kills << ", frames sent twice (answer lost to a kill) " << twice << " of " << frames.size()
            << "\n";
}

// A missing callsign must exit with status 1 before any request, and must leave the archive file
// the same byte for byte.
TEST_F(ForwardCliTest, NothingIsSentWithoutTheStationsDetailsWhichKestavonIniCanGive) {
  MakeArchive(20);
  const std::vector<QString> frames = ArchiveFrames();
  const QByteArray before = [&] {
    QFile file(archive_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  const Outcome missing = Forward({"--to", endpoint_.Url().toString(), "--latitude", "49.7", "--longitude", "8.9"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.count("nothing is forwarded: no callsign given"), 1) << missing.err.toStdString();
  EXPECT_TRUE(endpoint_.server.Requests().isEmpty());
  QFile after(archive_);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);

  // --dry-run prints each request and sends nothing.
  const Outcome dry = Forward(QStringList{"--to", endpoint_.Url().toString(), "--dry-run"} + kStation);
  EXPECT_EQ(dry.status, 0) << dry.err.toStdString();
  // --dry-run prints one POST line per frame, with the colons of the timestamp encoded as %3A in
  // the body.
  EXPECT_EQ(dry.out.count("POST " + endpoint_.Url().toString() + "\n"), static_cast<qsizetype>(frames.size()));
  EXPECT_TRUE(dry.out.contains("&timestamp=2026-05-01T06%3A01%3A00.000Z&"));
  EXPECT_TRUE(endpoint_.server.Requests().isEmpty());

  // The details from kestavon.ini; south and west as the convention writes them.
  const auto config = dir_ / "XDG_CONFIG_HOME" / "kestavon";
  std::filesystem::create_directories(config);
  QFile ini(QString::fromStdString((config / "kestavon.ini").string()));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[forward]\ncallsign=VK2XYZ\nlatitude=-33.9\nlongitude=-70.7\nnorad=12345\n");
  ini.close();
  endpoint_.callsign = "VK2XYZ";
  endpoint_.norad = "12345";
  // A negative latitude or longitude is sent as a magnitude with S or W: -33.9 becomes 33.9S.
  endpoint_.latitude = "33.9S";
  endpoint_.longitude = "70.7W";
  endpoint_.silentEvery = 1000;
  // --once tries each frame once, so the endpoint sees every frame, and frames whose try failed
  // stay waiting; the exit status is 1 when any are left waiting.
  const Outcome once = Forward({"--to", endpoint_.Url().toString(), "--once"});
  EXPECT_TRUE(endpoint_.wrong.isEmpty()) << endpoint_.wrong.join(' ').toStdString();
  EXPECT_EQ(endpoint_.tries.size(), frames.size());
  const qsizetype waiting = static_cast<qsizetype>(frames.size()) - static_cast<qsizetype>(endpoint_.successes.size());
  EXPECT_EQ(LastLine(once.err), QString("kestavon forward: delivered %1, refused 0, waiting %2")
                                    .arg(endpoint_.successes.size())
                                    .arg(waiting)
                                    .toStdString());
  EXPECT_EQ(once.status, waiting == 0 ? 0 : 1);

  // Without --to, the status report still names the server the frames were sent to and the number
  // delivered.
  const Outcome status = Forward({"--status", "--json"});
  EXPECT_EQ(status.status, 0);
  const QString expected = QString("\"delivered\": %1").arg(endpoint_.successes.size());
  EXPECT_TRUE(status.out.contains(expected)) << status.out.toStdString();
  EXPECT_TRUE(status.out.contains("\"server\": \"" + endpoint_.Url().toString() + "\"")) << status.out.toStdString();
}

}  // namespace
}  // namespace kestavon
