// kestavon archive fetch as the user runs it, against a server on 127.0.0.1
// that replays a SatNOGS database's telemetry pages (25 records a page,
// newest first, cursor links, a rate limit on the way): every frame is
// stored once with its observer, a stopped fetch goes on where it stopped,
// and a later fetch asks only for what is new.
#include <signal.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrlQuery>

#include <filesystem>

#include "support/local_http_server.h"
#include "live/qt_wait.h"
#include "support/frames.h"
#include "support/temp_folder.h"

namespace kestavon {
namespace {

constexpr int kRecords = 110;
constexpr int kPerPage = 25;
const QByteArray kToken = "s3cret-token";

struct Outcome {
  int status = -1;
  QString err;
};

// Record i: received at 22:00:00 + i s, a sensor or power frame with the
// record's number in its bytes, from one of two observers.
QJsonObject Record(int i) {
  test::Bytes frame = i % 2 == 0 ? test::SensorFrame({16, 4, 3, 14, 5, static_cast<uint8_t>(i % 60)}) : test::PowerFrame();
  frame[30] = static_cast<uint8_t>(i);
  const QByteArray hex = QByteArray(reinterpret_cast<const char*>(frame.data()) + 1, static_cast<qsizetype>(frame.size() - 1))
                             .toHex()
                             .toUpper();
  const QString at = QStringLiteral("2021-01-05T22:%1:%2Z")
                         .arg(i / 60, 2, 10, QLatin1Char('0'))
                         .arg(i % 60, 2, 10, QLatin1Char('0'));
  return {{"sat_id", "ABCD-1234"},
          {"norad_cat_id", 99999},
          {"frame", QString::fromLatin1(hex)},
          {"observer", i % 3 == 0 ? "OK1XYZ-JN79" : "DL0ABC-JO40"},
          {"station_id", 1234 + i % 3},
          {"timestamp", at},
          {"app_source", "network"}};
}

class SatnogsFetchCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempFolder("kestavon-fetch-");
    archive_ = QString::fromStdString((dir_ / "archive.sqlite").string());
    environment_ = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      const auto folder = dir_ / name;
      std::filesystem::create_directories(folder);
      environment_.insert(name, QString::fromStdString(folder.string()));
    }
    environment_.insert("LC_ALL", "C");
    environment_.remove("SATNOGS_TOKEN");
    environment_.insert("KESTAVON_SATNOGS_SPACING_MS", "20");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The database: the records from `first` on, newest first, a page a
  // request; the request numbered `limitAt` is answered 429 once.
  test::HttpAnswer Answer(const test::HttpRequest& request) {
    ++requests_;
    const auto token = request.headers.find("authorization");
    if (token == request.headers.end() || token->second != "Token " + kToken) ++withoutToken_;
    if (requests_ == limitAt_) return {test::HttpAnswer::Kind::Reply, 429, "Retry-After: 1\r\n", "{}"};
    const QUrlQuery query(QUrl(QString::fromLatin1(request.path)));
    paths_ << QString::fromLatin1(request.path);
    const int cursor = query.queryItemValue("cursor").toInt();
    const QString start = query.queryItemValue("start");
    QJsonArray results;
    int newest = kRecords - 1 - cursor * kPerPage;
    for (int i = newest; i > newest - kPerPage && i >= 0; --i) {
      const QJsonObject record = Record(i);
      if (!start.isEmpty() && record["timestamp"].toString() < start) break;
      results.append(record);
    }
    QJsonObject page{{"previous", QJsonValue::Null}, {"results", results}, {"next", QJsonValue::Null}};
    if (newest - kPerPage >= 0 && start.isEmpty()) {
      page["next"] = QStringLiteral("http://127.0.0.1:%1/api/telemetry/?satellite=99999&cursor=%2")
                         .arg(server_.Port())
                         .arg(cursor + 1);
    }
    return {test::HttpAnswer::Kind::Reply, 200, "Content-Type: application/json\r\n",
            QJsonDocument(page).toJson(QJsonDocument::Compact), delayMs_};
  }

  // Runs kestavon; with `stopAfterPages`, SIGTERM once it said that many
  // pages were read.
  Outcome Run(const QStringList& arguments, int stopAfterPages = -1) {
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.setWorkingDirectory(QString::fromStdString(dir_.string()));
    process.start(KESTAVON_EXE, arguments);
    EXPECT_TRUE(process.waitForStarted(10'000));
    QByteArray err;
    const bool ended = test::WaitUntil(
        [&] {
          err += process.readAllStandardError();
          if (stopAfterPages > 0 && err.contains(QStringLiteral("page %1:").arg(stopAfterPages).toLatin1())) {
            ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
            stopAfterPages = -1;
          }
          return process.state() == QProcess::NotRunning;
        },
        60'000);
    if (!ended) {
      process.kill();
      process.waitForFinished(10'000);
    }
    EXPECT_TRUE(ended);
    err += process.readAllStandardError();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(err)};
  }
  Outcome Fetch(int stopAfterPages = -1) {
    return Run({"archive", "fetch", "--satnogs", "99999", "--token", QString::fromLatin1(kToken), "--archive", archive_,
                "--url", QStringLiteral("http://127.0.0.1:%1").arg(server_.Port())},
               stopAfterPages);
  }
  QString Export() {
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.start(KESTAVON_EXE, {"archive", "export", "--archive", archive_, "--format", "satnogs", "-"});
    EXPECT_TRUE(process.waitForFinished(30'000));
    return QString::fromLatin1(process.readAllStandardOutput());
  }
  // What the database holds, as `export --format satnogs` writes it.
  static QString Expected() {
    QString lines;
    for (int i = 0; i < kRecords; ++i) {
      const QJsonObject record = Record(i);
      lines += record["timestamp"].toString().replace('T', ' ').chopped(1) + "|" + record["frame"].toString() + "\n";
    }
    return lines;
  }

  std::filesystem::path dir_;
  QString archive_;
  QProcessEnvironment environment_;
  int requests_ = 0;
  int limitAt_ = 2;
  int withoutToken_ = 0;
  int delayMs_ = 0;
  QStringList paths_;
  test::LocalHttpServer server_{[this](const test::HttpRequest& request) { return Answer(request); }};
};

TEST_F(SatnogsFetchCliTest, EveryPageIsReadThroughARateLimitAndEachFrameStoredOnceWithItsObserver) {
  const Outcome run = Fetch();
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("waiting 1 s")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("added 110 frames")) << run.err.toStdString();
  EXPECT_FALSE(run.err.contains(QString::fromLatin1(kToken)));
  EXPECT_EQ(withoutToken_, 0);
  EXPECT_EQ(Export().toStdString(), Expected().toStdString());

  QProcess info;
  info.setProcessEnvironment(environment_);
  info.start(KESTAVON_EXE, {"archive", "info", "--archive", archive_, "--json"});
  ASSERT_TRUE(info.waitForFinished(30'000));
  const QJsonObject summary = QJsonDocument::fromJson(info.readAllStandardOutput()).object();
  EXPECT_EQ(summary["stations"].toArray(), (QJsonArray{"DL0ABC-JO40", "OK1XYZ-JN79"}));

  // A later fetch asks only for what came since the newest frame it saw.
  paths_.clear();
  const Outcome again = Fetch();
  ASSERT_EQ(again.status, 0) << again.err.toStdString();
  ASSERT_FALSE(paths_.isEmpty());
  EXPECT_EQ(QUrlQuery(QUrl(paths_.front())).queryItemValue("start"), "2021-01-05T22:01:49Z");
  EXPECT_EQ(Export().toStdString(), Expected().toStdString());
}

TEST_F(SatnogsFetchCliTest, AStoppedFetchGoesOnWhereItStopped) {
  limitAt_ = -1;
  delayMs_ = 300;  // time for the signal between pages
  const Outcome stopped = Fetch(2);
  EXPECT_EQ(stopped.status, 128 + SIGTERM) << stopped.err.toStdString();
  ASSERT_TRUE(stopped.err.contains("stopped by SIGTERM")) << stopped.err.toStdString();
  const int askedBefore = static_cast<int>(paths_.size());
  ASSERT_LT(askedBefore, 5);  // 110 records are 5 pages

  delayMs_ = 0;
  const Outcome resumed = Fetch();
  ASSERT_EQ(resumed.status, 0) << resumed.err.toStdString();
  EXPECT_TRUE(resumed.err.contains("going on where the last fetch stopped")) << resumed.err.toStdString();
  // The first request of the second run is the page after the last one kept.
  ASSERT_GT(paths_.size(), askedBefore);
  const int goesOnAt = QUrlQuery(QUrl(paths_[askedBefore])).queryItemValue("cursor").toInt();
  EXPECT_GE(goesOnAt, 2);
  EXPECT_EQ(Export().toStdString(), Expected().toStdString());
}

}  // namespace
}  // namespace kestavon
