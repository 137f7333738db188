// The libpq wrapper against a real server the test run started (see
// tests/support/postgres_server.sh): values from outside reach the server
// only as parameters or COPY data, and no message shows a password.
#include "archive_postgres/pg_connection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace kestavon::archive_postgres {
namespace {

std::string TestServerAddress() {
  std::ifstream in(KESTAVON_TEST_POSTGRES_ADDRESS_FILE);
  std::string address;
  std::getline(in, address);
  return address;
}

struct AddressCase {
  const char* address;
  const char* shown;
};

TEST(PostgresAddress, MessagesNeverShowAPassword) {
  const AddressCase cases[] = {
      {"postgresql://team:s3cret@db.example/kestavon", "postgresql://team@db.example/kestavon"},
      {"postgres://team:p@ss@db:5433/k?sslmode=require", "postgres://team@db:5433/k?sslmode=require"},
      {"postgresql://team@db/k?password=s3cret&sslmode=verify-full", "postgresql://team@db/k?sslmode=verify-full"},
      {"postgresql:///k?host=/tmp/x&password=s3cret", "postgresql:///k?host=/tmp/x"},
      {"postgresql://db/k", "postgresql://db/k"},
      {"postgresql://", "postgresql://"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddressForMessages(c.address), c.shown) << c.address;
  }
}

TEST(PostgresAddress, OnlyConnectionUrisNameAServer) {
  EXPECT_TRUE(IsPostgresAddress("postgresql://db/k"));
  EXPECT_TRUE(IsPostgresAddress("postgres:///k"));
  EXPECT_FALSE(IsPostgresAddress("postgresql.sqlite"));
  EXPECT_FALSE(IsPostgresAddress("./postgresql://x"));
  EXPECT_FALSE(IsPostgresAddress(""));
}

TEST(CopyRowText, EscapesWhatCopyWouldReadAsStructure) {
  std::string rows;
  const uint8_t bytes[] = {0x00, 0x5c, 0xff};
  CopyRow().Text("a\tb\nc\\d\re").Null().Int(-7).Bytes(bytes).AppendTo(rows);
  EXPECT_EQ(rows, "a\\tb\\nc\\\\d\\re\t\\N\t-7\t\\\\x005cff\n");
}

class PostgresServer : public ::testing::Test {
 protected:
  void SetUp() override {
    address_ = TestServerAddress();
    ASSERT_FALSE(address_.empty()) << "the test run's PostgreSQL server did not start";
    std::string error;
    db_ = Connection::Open(address_, error);
    ASSERT_TRUE(db_) << error;
    ASSERT_TRUE(db_->Run("DROP TABLE IF EXISTS wrapper_probe").Ok());
    ASSERT_TRUE(db_->Run("CREATE TABLE wrapper_probe (name text, frame bytea, n bigint)").Ok());
  }
  std::string address_;
  std::unique_ptr<Connection> db_;
};

TEST_F(PostgresServer, HostileTextAndEveryByteGoInAsDataAndComeBackWhole) {
  std::vector<uint8_t> everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<uint8_t>(b));
  const std::string hostile = "'); DROP TABLE wrapper_probe; --\t\\ \"x\"";

  const Param params[] = {Param::Text(hostile), Param::Bytes(everyByte), Param::Int(-42)};
  const Result inserted = db_->Run("INSERT INTO wrapper_probe VALUES ($1, $2, $3)", params);
  ASSERT_TRUE(inserted.Ok()) << inserted.Error();

  std::string error;
  ASSERT_TRUE(db_->BeginCopy("COPY wrapper_probe (name, frame, n) FROM STDIN", error)) << error;
  std::string rows;
  CopyRow().Text(hostile + "\n2").Bytes(everyByte).Null().AppendTo(rows);
  ASSERT_TRUE(db_->CopyData(rows, error)) << error;
  ASSERT_TRUE(db_->EndCopy(error)) << error;

  const Result back = db_->Query("SELECT name, frame, n FROM wrapper_probe ORDER BY n NULLS LAST");
  ASSERT_TRUE(back.Ok()) << back.Error();
  ASSERT_EQ(back.Rows(), 2);
  EXPECT_EQ(back.Text(0, 0), hostile);
  EXPECT_EQ(std::vector<uint8_t>(back.Bytes(0, 1).begin(), back.Bytes(0, 1).end()), everyByte);
  EXPECT_EQ(BigEndian(back.Bytes(0, 2)), -42);
  EXPECT_EQ(back.Text(1, 0), hostile + "\n2");
  EXPECT_EQ(std::vector<uint8_t>(back.Bytes(1, 1).begin(), back.Bytes(1, 1).end()), everyByte);
  EXPECT_TRUE(back.IsNull(1, 2));
}

TEST_F(PostgresServer, TextThatIsNoUtf8IsRefusedAndTheConnectionGoesOn) {
  const Param params[] = {Param::Text("station \xff\xfe"), Param::Null(), Param::Null()};
  const Result refused = db_->Run("INSERT INTO wrapper_probe VALUES ($1, $2, $3)", params);
  EXPECT_FALSE(refused.Ok());
  EXPECT_EQ(refused.State(), "22021");  // character_not_in_repertoire
  EXPECT_NE(refused.Error().find("UTF8"), std::string::npos) << refused.Error();

  const Result count = db_->Run("SELECT count(*) FROM wrapper_probe");
  ASSERT_TRUE(count.Ok()) << count.Error();
  EXPECT_EQ(count.Int(0, 0), 0);
}

TEST_F(PostgresServer, AFailedConnectionSaysWhyWithoutThePassword) {
  // The test server's address, with a database that does not exist and a
  // password in both places a URI can carry one.
  std::string address = address_;
  const size_t path = address.find(":///") + 3;
  address.replace(path, address.find('?') - path, "/no_such_archive");
  address.replace(address.find("://") + 3, 0, "kestavon:hunter2@");
  address += "&password=hunter3";

  std::string error;
  EXPECT_FALSE(Connection::Open(address, error));
  EXPECT_NE(error.find("no_such_archive"), std::string::npos) << error;
  EXPECT_EQ(error.find("hunter"), std::string::npos) << error;
}

}  // namespace
}  // namespace kestavon::archive_postgres
