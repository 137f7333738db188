// Reading frames from a SatNOGS database's API, against a server on
// 127.0.0.1 that replays pages as the database writes them.
#include "forward/satnogs_fetcher.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "support/local_http_server.h"
#include "live/qt_wait.h"

namespace kestavon::forward {
namespace {

using test::HttpAnswer;
using test::HttpRequest;
using test::LocalHttpServer;

// The timestamp places record n at n seconds after 22:00:00, split into minutes and seconds, so n
// = 75 gives 22:01:15.
QByteArray Record(int n, const QString& frame = QStringLiteral("86A2C0DB")) {
  QJsonObject record;
  record["sat_id"] = "XBQT-1234";
  record["norad_cat_id"] = 99999;
  record["frame"] = frame;
  record["observer"] = QStringLiteral("DL0ABC-JO40");
  record["station_id"] = 1234;
  record["timestamp"] = QStringLiteral("2021-01-05T22:%1:%2Z").arg(n / 60, 2, 10, QChar('0')).arg(n % 60, 2, 10, QChar('0'));
  record["app_source"] = "network";
  return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// Of the four records, the second has a frame that is not hexadecimal and the third has no real
// timestamp; the fourth has fractional seconds, an offset and a null observer, yet is kept.
TEST(ReadTelemetryPage, TakesRecordsTheNextLinkAndSaysWhatItPassedOver) {
  const QByteArray body = "{\"next\":\"http://127.0.0.1:1/api/telemetry/?cursor=abc\",\"previous\":null,\"results\":[" +
                          Record(9) + "," + Record(8, "0G") + ",{\"frame\":\"00\",\"timestamp\":\"yesterday\"}," +
                          "{\"frame\":\"00ff\",\"timestamp\":\"2021-01-05T22:28:09.250+00:00\",\"observer\":null}]}";
  const FetchedPage page = ReadTelemetryPage(body, {});
  ASSERT_EQ(page.frames.size(), 2u);
  // The 'T' becomes a space and the trailing 'Z' is dropped.
  EXPECT_EQ(page.frames[0].rxText, "2021-01-05 22:00:09");
  // Each pair of hex digits becomes one byte, in order.
  EXPECT_EQ(page.frames[0].bytes, (std::vector<uint8_t>{0x86, 0xa2, 0xc0, 0xdb}));
  EXPECT_EQ(page.frames[0].observer, "DL0ABC-JO40");
  // The numeric station_id comes out as text.
  EXPECT_EQ(page.frames[0].stationId, "1234");
  // The .250 seconds and the +00:00 offset are dropped, leaving whole seconds.
  EXPECT_EQ(page.frames[1].rxText, "2021-01-05 22:28:09");
  // A null observer becomes an empty string.
  EXPECT_EQ(page.frames[1].observer, "");
  // Skipped records are numbered from 1 in the order of the results array, so the two good records
  // around them do not shift the count.
  EXPECT_EQ(page.skipped, (std::vector<std::string>{"record 2: the frame is no hexadecimal text",
                                                    "record 3: no UTC timestamp"}));
  EXPECT_TRUE(page.hasNext);
  // The next page comes from the body's "next" field.
  EXPECT_EQ(page.next.query(), "cursor=abc");

  // When the body is a bare array, the next page comes from the second argument, a Link header
  // value marked rel="next".
  const FetchedPage listed = ReadTelemetryPage("[" + Record(1) + "]", "<http://h/api/telemetry/?cursor=x>; rel=\"next\"");
  EXPECT_EQ(listed.frames.size(), 1u);
  EXPECT_EQ(listed.next.toString(), "http://h/api/telemetry/?cursor=x");
  const FetchedPage last = ReadTelemetryPage("{\"next\":null,\"results\":[]}", {});
  // A null next means there is no page left to read.
  EXPECT_FALSE(last.hasNext);
}

// Three pages of 25 frames; the second page is refused once with a 429.
class ReplayedDatabase {
 public:
  ReplayedDatabase()
      : server_([this](const HttpRequest& request) { return Answer(request); }) {}
  QUrl Server() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.Port())); }
  const LocalHttpServer& Http() const { return server_; }
  // This lets a test point page 2 at another host to check that the fetcher will not follow it.
  QByteArray foreignNext;  // when set, page 2 names this as its next page

 private:
  // A request without a cursor is page 1; page 2 is refused with a 429 only the first time, since
  // refusedOnce_ lasts for the life of the database.
  HttpAnswer Answer(const HttpRequest& request) {
    HttpAnswer answer;
    const QUrlQuery query(QUrl(QString::fromUtf8(request.path)).query());
    const int page = query.hasQueryItem("cursor") ? query.queryItemValue("cursor").toInt() : 1;
    if (page == 2 && !refusedOnce_) {
      refusedOnce_ = true;
      answer.status = 429;
      answer.headers = "Retry-After: 0\r\n";
      return answer;
    }
    QByteArray results;
    // Page p holds records (p-1)*25 to (p-1)*25+24, so page 2 is records 25 to 49, and the three
    // pages give 75 records one second apart.
    for (int i = 0; i < 25; ++i) results += (i ? "," : "") + Record((page - 1) * 25 + i);
    QByteArray next = "null";
    // Pages 1 and 2 link to the next cursor; page 3 links to nothing, which ends the fetch.
    if (page < 3) next = "\"" + Server().toString().toUtf8() + "/api/telemetry/?cursor=" + QByteArray::number(page + 1) + "\"";
    if (page == 2 && !foreignNext.isEmpty()) next = "\"" + foreignNext + "\"";
    answer.body = "{\"next\":" + next + ",\"previous\":null,\"results\":[" + results + "]}";
    return answer;
  }
  LocalHttpServer server_;
  bool refusedOnce_ = false;
};

// finished stays empty until Finished arrives, and then holds the error text, which is empty on
// success.
struct FetchRun {
  std::vector<FetchedFrame> frames;
  QUrl lastNext;
  std::optional<QString> finished;
  int waits = 0;
  // Each handler is connected with the fetcher as its context object.
  void Follow(SatnogsFetcher& fetcher) {
    QObject::connect(&fetcher, &SatnogsFetcher::PageRead, &fetcher, [this](const FetchedPage& page) {
      frames.insert(frames.end(), page.frames.begin(), page.frames.end());
      // Each page overwrites lastNext, so after the run it holds the link from the last page read.
      lastNext = page.next;
    });
    QObject::connect(&fetcher, &SatnogsFetcher::Waiting, &fetcher, [this](qint64, const QString&) { ++waits; });
    QObject::connect(&fetcher, &SatnogsFetcher::Finished, &fetcher, [this](const QString& error) { finished = error; });
  }
};

// Three pages plus one 429 make four requests and one Waiting signal.
TEST(SatnogsFetcher, FollowsEveryPageWaitsOutARateLimitAndSendsTheTokenEachTime) {
  ReplayedDatabase database;
  SatnogsFetcher fetcher("s3cret", nullptr, std::chrono::milliseconds(20));
  FetchRun run;
  run.Follow(fetcher);
  fetcher.Start(SatnogsFetcher::FirstPage(database.Server(), "99999", "2021-01-05T00:00:00Z", ""));
  ASSERT_TRUE(test::WaitUntil([&] { return run.finished.has_value(); }, 20000));
  EXPECT_EQ(*run.finished, "");
  ASSERT_EQ(run.frames.size(), 75u);
  for (size_t i = 0; i < run.frames.size(); ++i) {
    // The frames arrive in record order, frame i stamped i seconds after 22:00.
    ASSERT_EQ(run.frames[i].rxText, QStringLiteral("2021-01-05 22:%1:%2").arg(i / 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')).toStdString());
  }
  EXPECT_EQ(run.waits, 1);
  const auto& requests = database.Http().Requests();
  // The four requests are page 1, the refused page 2, page 2 again and page 3.
  ASSERT_EQ(requests.size(), 4);
  EXPECT_TRUE(requests[0].path.startsWith("/api/telemetry/?satellite=99999&start=2021-01-05T00:00:00Z"));
  for (const HttpRequest& request : requests) EXPECT_EQ(request.headers.at("authorization"), "Token s3cret");
}

TEST(SatnogsFetcher, ANextPageOnAnotherServerIsNotFollowedAndTheFetchGoesOnLater) {
  ReplayedDatabase database;
  database.foreignNext = "http://127.0.0.2:9/api/telemetry/?cursor=3";
  SatnogsFetcher fetcher("s3cret", nullptr, std::chrono::milliseconds(20));
  FetchRun run;
  run.Follow(fetcher);
  fetcher.Start(SatnogsFetcher::FirstPage(database.Server(), "99999", "", ""));
  ASSERT_TRUE(test::WaitUntil([&] { return run.finished.has_value(); }, 20000));
  // 50 frames are pages 1 and 2; the foreign link on page 2 ends the run with the host named in
  // the error.
  EXPECT_EQ(*run.finished, "the next page lies on another server (127.0.0.2); not followed");
  EXPECT_EQ(run.frames.size(), 50u);
  // The last page read carries no next link, so the foreign address is not passed on.
  EXPECT_TRUE(run.lastNext.isEmpty());

  // A later fetch from where a stopped one was goes on from there.
  SatnogsFetcher again("s3cret", nullptr, std::chrono::milliseconds(20));
  FetchRun resumed;
  resumed.Follow(again);
  // Starting at a page URL instead of FirstPage picks up at cursor 3.
  again.Start(QUrl(database.Server().toString() + "/api/telemetry/?cursor=3"));
  ASSERT_TRUE(test::WaitUntil([&] { return resumed.finished.has_value(); }, 20000));
  EXPECT_EQ(*resumed.finished, "");
  ASSERT_EQ(resumed.frames.size(), 25u);
  // Page 3 begins with record 50, received at 22:00:50.
  EXPECT_EQ(resumed.frames.front().rxText, "2021-01-05 22:00:50");
}

TEST(SatnogsFetcher, AWrongTokenEndsTheFetchWithTheServersWords) {
  LocalHttpServer server([](const HttpRequest&) {
    HttpAnswer answer;
    answer.status = 401;
    answer.body = "{\"detail\":\"Invalid token.\"}";
    return answer;
  });
  SatnogsFetcher fetcher("wrong", nullptr, std::chrono::milliseconds(20));
  FetchRun run;
  run.Follow(fetcher);
  fetcher.Start(SatnogsFetcher::FirstPage(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.Port())), "1", "", ""));
  ASSERT_TRUE(test::WaitUntil([&] { return run.finished.has_value(); }, 20000));
  // The error is "HTTP", the status and the server's body as sent.
  EXPECT_EQ(*run.finished, "HTTP 401: {\"detail\":\"Invalid token.\"}");
  EXPECT_TRUE(run.frames.empty());
}

}  // namespace
}  // namespace kestavon::forward
