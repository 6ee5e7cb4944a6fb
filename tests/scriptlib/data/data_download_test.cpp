// dataDownload against the local price server: the request texts of the
// Quandl datasets and datatables and the Google source, the files they
// produce, the refusal of error pages and empty answers (the old file stays),
// the freshness check, a missing key, and that no printed text carries the key.
#include "scriptlib/data/data_download.h"

#include <gtest/gtest.h>

#include "data_test_support.h"
#include "price_server.h"
#include "scriptlib/net/http_requests.h"
#include "tests/engine/run/recording_window.h"
#include "tests/ui/ui_test_support.h"

namespace {

using namespace scriptlib;
using namespace data_test;

const char* kKey = "QKEY-7f3a91";
// A header and two data rows: a successful dataDownload of this text returns 2, and the saved file
// must equal it byte for byte.
const char* kCsv = "Date,Open,High,Low,Close\n2020-01-06,1,2,0.5,1.5\n2020-01-03,1,2,0.5,1.5\n";

// One server runs for the whole suite; SetUp resets it and the Quandl connection, so a test sees
// only its own requests.
class DataDownloadTest : public DataFolderTest {
 protected:
  static void SetUpTestSuite() { problem = server.start("data_download"); }
  static void TearDownTestSuite() { server.stop(); }

  void SetUp() override {
    DataFolderTest::SetUp();
    // An empty text means the server started. A fatal failure in SetUp makes GoogleTest skip the
    // test body, so no test runs without a server.
    ASSERT_EQ(problem, "") << "the price server could not be started";
    server.reset();
    window.answers.settings = {{"QuandlURL", server.address()}, {"GoogleURL", server.address()}, {"QuandlKey", kKey}};
    window.answers.secretTexts = {kKey};  // the window keeps its keys secret
    window.install();
    resetQuandlConnection();
    freeAllHttpRequests();
    // Replaces the plain 2 stored by the base SetUp, so it has to come after that call.
    engine::g->OptionFlags = 2 | engine::kOptDiagnostics;
  }
  void TearDown() override {
    // Goes through the recorded list itself because messages() leaves out the diagnostics-only
    // texts, which must not carry the key either.
    for (const auto& m : engine::recordedMessages()) {
      EXPECT_EQ(m.text.find(kKey), std::string::npos) << "a printed text carries the key";
      EXPECT_EQ(m.text.find("api_key="), std::string::npos) << "a request text was printed";
    }
    freeAllHttpRequests();
    DataFolderTest::TearDown();
  }

  static inline PriceServer server;
  static inline std::string problem;
  engine_test::RecordingWindow window;
};

// The request text stops after "api_key="; the test appends the key there and puts "GET " in
// front.
struct Request {
  const char* code;
  int mode;
  const char* request;
  const char* file;
};

TEST_F(DataDownloadTest, RequestTextsAndFilesOfEachSource) {
  const std::string key = kKey;
  // The lowest mode bit asks for the short form: 0x2001 requests one row and adds a 1 to the file
  // name. In file names '/' becomes '-' and ':' becomes '_'.
  const Request cases[] = {
      {"WIKI/AAPL", 0x2000, "/api/v3/datasets/WIKI/AAPL.csv?start_date=1990-01-01&api_key=", "WIKI-AAPL.csv"},
      {"WIKI/AAPL", 0x2001, "/api/v3/datasets/WIKI/AAPL.csv?rows=1&api_key=", "WIKI-AAPL1.csv"},
      {"ZACKS/FC:AAPL", 0x20000, "/api/v3/datatables/ZACKS/FC.csv?ticker=AAPL&api_key=",
       "ZACKS-FC_AAPL.csv"},
      {"AAPL", 0x4000, "/finance/historical?q=AAPL&startdate=01-Jan-2000&output=csv", "AAPL.csv"},
      {"AAPL", 0x4001, "/finance/historical?q=AAPL&startdate=01-Jan-2018&output=csv", "AAPL1.csv"},
  };
  server.reply(kCsv);
  for (const Request& c : cases) {
    server.reset();
    server.reply(kCsv);
    engine::clearRecordedMessages();
    EXPECT_EQ(dataDownload(c.code, c.mode, 0), 2) << c.code;
    std::string expected = std::string("GET ") + c.request;
    if (expected.find("api_key=") != std::string::npos) expected += key;
    EXPECT_EQ(server.requests(), std::vector<std::string>{expected});
    EXPECT_EQ(readText(std::string("History/") + c.file), kCsv) << c.file;
    // Searched instead of compared, since the first Quandl case also prints the connecting line.
    EXPECT_NE(messages().find(std::string("\n2 ") + c.code + " records read"), std::string::npos);
  }
}

TEST_F(DataDownloadTest, ConnectingLineOnlyBeforeTheFirstQuandlDownload) {
  server.reply(kCsv);
  dataDownload("WIKI/AAPL", 0x2000, 0);
  dataDownload("WIKI/MSFT", 0x2000, 0);
  EXPECT_EQ(messages(),
            "\nConnecting to Quandl..\n2 WIKI/AAPL records read\n2 WIKI/MSFT records read");
}

TEST_F(DataDownloadTest, ErrorPagesAndEmptyAnswersNeverReplaceTheFile) {
  writeText("History/WIKI-AAPL.csv", kCsv);
  const int statuses[] = {404, 500, 301, 200};
  // The first three statuses come with an HTML body. Status 200 comes with an empty one, so
  // success alone must not replace the file either.
  for (int status : statuses) {
    server.reset();
    server.reply(status == 200 ? "" : "<html>error page</html>", status);
    engine::clearRecordedMessages();
    EXPECT_EQ(dataDownload("WIKI/AAPL", 0x2000, 0), 0) << status;
    EXPECT_NE(messages().find("\nError 056: Can't download WIKI/AAPL from Quandl"), std::string::npos)
        << status;
    EXPECT_EQ(readText("History/WIKI-AAPL.csv"), kCsv) << status;
  }
}

TEST_F(DataDownloadTest, NoRequestWithoutKeyForAnotherModeOrForAFreshFile) {
  window.answers.settings["QuandlKey"] = "";
  EXPECT_EQ(dataDownload("WIKI/AAPL", 0x2000, 0), 0);
  EXPECT_EQ(messages(), "\nError 056: No Quandl Key in Tavro.ini!");
  window.answers.settings["QuandlKey"] = kKey;
  // This mode has none of the source bits used above, so the call returns 0 although the key is
  // set again.
  EXPECT_EQ(dataDownload("WIKI/AAPL", 0x8000, 0), 0);
  writeText("History/WIKI-AAPL.csv", kCsv);
  engine::g->OptionFlags = 3;
  engine::clearRecordedMessages();
  // The file was written a moment ago and counts as fresh for 60. With 0, as in the error page
  // test, an existing file does not prevent the request. The result 0 here means that nothing was
  // loaded, not that something failed.
  EXPECT_EQ(dataDownload("WIKI/AAPL", 0x2000, 60), 0);
  EXPECT_EQ(messages(), "\nWIKI/AAPL history up to date");
  // The server was last reset in SetUp, so this covers all three calls.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
