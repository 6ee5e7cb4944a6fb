// FTP transfers against a local pyftpdlib server started by the test: download
// and upload with progress polling, target names, refusal while busy, failure,
// stop, file dates, the log switch, and passwords that travel only over TLS
// (refused by a plain server, accepted by a TLS server with a test CA, never
// shown in "ftp_log.txt").
#include "scriptlib/net/ftp_transfers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "engine/messages/message_printer.h"
#include "scriptlib/net/transfer_security.h"
#include "server_support.h"
#include "tests/file_size_limit.h"

namespace {

using namespace scriptlib;
namespace fs = std::filesystem;

// Byte i is (i * 7 + seed) % 251, so with seed 1 the text starts 1, 8, 15. The values repeat after
// 251 bytes, a length that fits no power-of-two block, so a lost or doubled block shifts the rest
// and shows in a comparison. Separate seeds keep one test's file from passing for another's.
std::string pattern(size_t n, int seed) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed) % 251);
  return s;
}

// Polls until the worker has ended (at most 60 s); returns the final status.
int waitForEnd() {
  // 3000 rounds of 20 ms make the 60 s limit; the loop leaves early once the worker is idle.
  for (int i = 0; i < 3000 && ftpBusy(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
  EXPECT_FALSE(ftpBusy()) << "the transfer did not end";
  return ftp_status();
}

class FtpTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. A failed step leaves its text in problem, which skips the steps
  // after it, and SetUp then fails each test with that text.
  static void SetUpTestSuite() {
    folder = nettest::scratchFolder("ftp_transfers");
    plainRoot = folder + "/plain";
    tlsRoot = folder + "/tls";
    fs::create_directories(plainRoot + "/sub");
    fs::create_directories(plainRoot + "/up");
    fs::create_directories(tlsRoot);
    fs::create_directories(folder + "/local");
    // The log file is written into the working folder.
    fs::current_path(folder);
    if (!nettest::pythonHasModule("pyftpdlib")) {
      problem = "python3-pyftpdlib is not installed (tools/install-deps.sh installs it)";
      return;
    }
    problem = nettest::makeCertificate(folder + "/ftp.pem", folder + "/ftp.key",
                                       "IP:127.0.0.1,DNS:localhost");
    // The plain server gets just its root folder. The second one also gets the certificate and
    // key, which is what lets it offer TLS.
    if (problem.empty()) problem = plain.start("ftp_test_server.py", {plainRoot}, folder);
    if (problem.empty())
      problem = secure.start("ftp_test_server.py",
                             {tlsRoot, folder + "/ftp.pem", folder + "/ftp.key"}, folder);
  }

  static void TearDownTestSuite() {
    plain.stop();
    secure.stop();
  }

  void SetUp() override {
    ASSERT_EQ(problem, "") << "the local FTP servers could not be started";
    // There is one worker for all transfers, so a test must not begin while an earlier transfer
    // still runs; TearDown waits for that reason.
    ASSERT_FALSE(ftpBusy());
    // A fresh object drops whatever an earlier test set, such as the caFile that makes the TLS
    // server trusted.
    TransferSecurity s;
    s.connectTimeoutMs = 60000;  // takes in the TLS handshake, slow on a loaded machine
    s.stallTimeoutMs = 20000;
    setTransferSecurity(s);
    ftp_log(0);
    // Servers live as long as the suite, so the login record is removed here; what logins() finds
    // then belongs to the current test.
    fs::remove(folder + "/logins.txt");
    engine::clearRecordedMessages();
    engine::recordMessages(true);
  }

  void TearDown() override {
    engine::recordMessages(false);
    // A test that left early through a failed ASSERT may still have a transfer running, which
    // would make the next SetUp fail.
    waitForEnd();
  }

  static std::string url(const std::string& path) { return plain.url("ftp", path); }
  static std::string logins() { return nettest::readFile(folder + "/logins.txt"); }

  // Static because the servers and folders are made once and shared by the tests; gtest builds a
  // new fixture object for each test.
  static inline std::string folder, plainRoot, tlsRoot, problem;
  static inline nettest::LocalServer plain, secure;
};

TEST_F(FtpTest, DownloadWithProgressPolling) {
  const std::string content = pattern(600 * 1024, 1);
  nettest::writeFile(plainRoot + "/history.csv", content);
  std::string local = folder + "/local/history.csv";
  // The URL names a folder: the local file's name is appended.
  ASSERT_EQ(ftp_download(url("/").c_str(), local.c_str(), nullptr, nullptr), 1);
  // Both calls must come straight after the start, while the first transfer still runs. They
  // return 0 and must leave that transfer undisturbed, which the size and content checks at the
  // end confirm.
  EXPECT_EQ(ftp_download(url("/").c_str(), local.c_str(), nullptr, nullptr), 0)
      << "one transfer at a time";
  EXPECT_EQ(ftp_upload(url("/up/").c_str(), local.c_str(), nullptr, nullptr), 0);
  bool sawPartial = false;
  // Status 0 means still running, 1 done and -1 failed. At least one poll has to fall between the
  // first and the last byte for sawPartial to be set.
  for (int i = 0; i < 3000 && ftp_status() == 0; ++i) {
    int sent = ftp_sent();
    if (sent > 0 && sent < static_cast<int>(content.size())) sawPartial = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(waitForEnd(), 1);
  EXPECT_TRUE(sawPartial) << "progress was visible while the transfer ran";
  EXPECT_EQ(ftp_size(), static_cast<int>(content.size()));
  EXPECT_EQ(ftp_sent(), static_cast<int>(content.size()));
  // Compared inside EXPECT_TRUE so that a mismatch does not print 600 KB of bytes, as EXPECT_EQ
  // would.
  EXPECT_TRUE(nettest::readFile(local) == content);
}

TEST_F(FtpTest, TargetNamesTable) {
  nettest::writeFile(plainRoot + "/sub/data.bin", pattern(1000, 2));
  nettest::writeFile(plainRoot + "/sub/name.txt", pattern(500, 3));
  // Each row pairs a remote URL with a local path and the content expected there. The two remote
  // files differ, so fetching the wrong one shows.
  struct Case {
    std::string url;
    std::string local;
    std::string expected;
  } cases[] = {
      {url("/sub/data.bin"), folder + "/local/other.name", pattern(1000, 2)},  // as given
      {url("/sub"), folder + "/local/name.txt", pattern(500, 3)},              // folder + name
      {url("/sub/"), folder + "\\local\\name.txt", pattern(500, 3)},          // '\' paths
  };
  for (const Case& c : cases) {
    // Rows two and three write the same name.txt; without the removal the third could pass on the
    // second's file.
    fs::remove(folder + "/local/other.name");
    fs::remove(folder + "/local/name.txt");
    ASSERT_EQ(ftp_download(c.url.c_str(), c.local.c_str(), nullptr, nullptr), 1) << c.url;
    EXPECT_EQ(waitForEnd(), 1) << c.url;
    // The path is rebuilt with '/' because the last row's own text holds backslashes and could not
    // be opened as it stands on Linux.
    std::string written = nettest::readFile(
        folder + "/local/" + (c.local.find("other") != std::string::npos ? "other.name" : "name.txt"));
    EXPECT_TRUE(written == c.expected) << c.url;
  }
}

TEST_F(FtpTest, UploadWithProgress) {
  const std::string content = pattern(400 * 1024, 4);
  std::string local = folder + "/local/upload.bin";
  nettest::writeFile(local, content);
  ASSERT_EQ(ftp_upload(url("/up").c_str(), local.c_str(), nullptr, nullptr), 1);
  // Read right after the start, so the upload's size must be set before ftp_upload returns.
  EXPECT_EQ(ftp_size(), static_cast<int>(content.size()));
  int last = 0;
  bool sawRunning = false;
  for (int i = 0; i < 3000 && ftp_status() == 0; ++i) {
    sawRunning = true;
    int sent = ftp_sent();
    EXPECT_GE(sent, last) << "bytes sent never go back";
    EXPECT_LE(sent, static_cast<int>(content.size()));
    last = sent;
    // A short pause gives more samples for the check that the count does not fall. The loop covers
    // about 6 s; waitForEnd takes over if the upload needs longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(sawRunning);
  EXPECT_EQ(waitForEnd(), 1);
  EXPECT_EQ(ftp_sent(), static_cast<int>(content.size()));
  EXPECT_TRUE(nettest::readFile(plainRoot + "/up/upload.bin") == content);
}

TEST_F(FtpTest, RefusalsAndFailures) {
  std::string local = folder + "/local/x.bin";
  // These three are turned down at the call with 0: a scheme other than FTP, no URL, and a local
  // file that does not exist. No worker is left running.
  EXPECT_EQ(ftp_download(plain.url("http", "/x.bin").c_str(), local.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(ftp_download(nullptr, local.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(ftp_upload(url("/up/").c_str(), (folder + "/local/missing.bin").c_str(), nullptr,
                       nullptr),
            0);
  EXPECT_FALSE(ftpBusy());

  // Here the start succeeds with 1, since the missing remote file is found out later by the
  // worker; the failure shows in the status alone.
  ASSERT_EQ(ftp_download(url("/no/such/file.bin").c_str(), local.c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(waitForEnd(), -1);
  EXPECT_FALSE(fs::exists(local)) << "nothing arrived, so nothing was written";

  ASSERT_EQ(ftp_download("ftp://127.0.0.1:1/file.bin", local.c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(waitForEnd(), -1);
}

// A download that fails half way (here at a file size limit, as on a full
// disk) leaves the old local file as it was, and nothing beside it.
TEST_F(FtpTest, FailedDownloadLeavesTheOldFile) {
  nettest::writeFile(plainRoot + "/replaced.bin", pattern(600 * 1024, 10));
  // A folder used by this test alone, so that its entries can be counted below.
  fs::create_directories(folder + "/kept");
  const std::string local = folder + "/kept/replaced.bin";
  const std::string old = pattern(1000, 11);
  nettest::writeFile(local, old);
  {
    // The limit is about a sixth of the remote file, so writing breaks off part way. Waiting for
    // the end has to stay inside these braces, or the limit could be lifted while the worker still
    // writes.
    tavro_test::FileSizeLimit limit(100 * 1024);
    ASSERT_EQ(ftp_download(url("/replaced.bin").c_str(), local.c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(waitForEnd(), -1);
  }
  EXPECT_TRUE(nettest::readFile(local) == old);
  // One entry is the old file itself; a leftover temporary file would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder + "/kept"), {}), 1);
  // Without the limit the whole file replaces it.
  ASSERT_EQ(ftp_download(url("/replaced.bin").c_str(), local.c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(waitForEnd(), 1);
  EXPECT_TRUE(nettest::readFile(local) == pattern(600 * 1024, 10));
}

TEST_F(FtpTest, StopKeepsThePartialFileAndEndsDone) {
  const std::string content = pattern(4 * 1024 * 1024, 5);
  nettest::writeFile(plainRoot + "/big.bin", content);
  std::string local = folder + "/local/big.bin";
  ASSERT_EQ(ftp_download(url("/big.bin").c_str(), local.c_str(), nullptr, nullptr), 1);
  // Waits up to 30 s for the first bytes, so that the stop falls inside the transfer and there is
  // a partial file to look at.
  for (int i = 0; i < 3000 && ftp_sent() == 0 && ftp_status() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ftp_stop();
  // A stop counts as done, 1, and keeps what arrived, unlike a failure, which gives -1 and leaves
  // the old file.
  EXPECT_EQ(waitForEnd(), 1);
  std::string partial = nettest::readFile(local);
  EXPECT_GT(partial.size(), 0u);
  EXPECT_LT(partial.size(), content.size());
  EXPECT_TRUE(partial == content.substr(0, partial.size()));
}

TEST_F(FtpTest, FileDateQuery) {
  std::string remote = plainRoot + "/dated.csv";
  nettest::writeFile(remote, pattern(1234, 6));
  using namespace std::chrono;
  const long long unixTime = 1614834367;  // 2021-03-04 05:06:07 UTC
  // The file clock may count from another epoch than Unix time, so the value is converted before
  // it is set.
  fs::last_write_time(remote, file_clock::from_sys(sys_seconds(seconds(unixTime))));
  // The date query uses the same worker and status as a transfer; its results are read from
  // ftp_timestamp and ftp_size after the end.
  ASSERT_EQ(ftp_getdate(url("/dated.csv").c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(waitForEnd(), 1);
  EXPECT_EQ(ftp_timestamp(), unixTime);
  EXPECT_EQ(ftp_size(), 1234);
}

TEST_F(FtpTest, PasswordIsNeverSentInClear) {
  nettest::writeFile(plainRoot + "/secret.csv", pattern(100, 7));
  std::string local = folder + "/local/secret.csv";
  // The start is accepted, as the lack of TLS is learnt only once the server has been asked.
  ASSERT_EQ(ftp_download(url("/secret.csv").c_str(), local.c_str(), "trader", "secret"), 1);
  EXPECT_EQ(waitForEnd(), -1) << "a server without TLS gets no password";
  EXPECT_EQ(logins().find("trader"), std::string::npos);
}

TEST_F(FtpTest, PasswordOverTlsWithMaskedLog) {
  nettest::writeFile(tlsRoot + "/account.csv", pattern(2000, 8));
  std::string local = folder + "/local/account.csv";
  std::string u = secure.url("ftp", "/account.csv");

  // Tried first without a CA file. The same URL and password succeed below once caFile is set, so
  // the refusal came from the certificate check.
  ASSERT_EQ(ftp_download(u.c_str(), local.c_str(), "trader", "secret"), 1);
  EXPECT_EQ(waitForEnd(), -1) << "the server's certificate is not trusted yet";

  // Starts from the current settings to keep the timeouts of SetUp.
  TransferSecurity s = transferSecurity();
  s.caFile = folder + "/ftp.pem";
  setTransferSecurity(s);
  EXPECT_EQ(ftp_log(2), 0);
  ASSERT_EQ(ftp_log(1), 1);
  ASSERT_EQ(ftp_download(u.c_str(), local.c_str(), "trader", "secret"), 1);
  EXPECT_EQ(waitForEnd(), 1);
  EXPECT_TRUE(nettest::readFile(local) == pattern(2000, 8));
  // This also gives weight to the test before: a login that goes through does leave the name in
  // logins.txt.
  EXPECT_NE(logins().find("trader"), std::string::npos);
  std::string log = nettest::readFile(folder + "/ftp_log.txt");
  // The masked line proves that the password command was logged at all; without it, the missing
  // "secret" below could just mean an empty log.
  EXPECT_NE(log.find("PASS ****"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;

  std::string upload = folder + "/local/order.csv";
  nettest::writeFile(upload, pattern(3000, 9));
  ASSERT_EQ(ftp_upload(secure.url("ftp", "/").c_str(), upload.c_str(), "trader", "secret"), 1);
  EXPECT_EQ(waitForEnd(), 1);
  EXPECT_TRUE(nettest::readFile(tlsRoot + "/order.csv") == pattern(3000, 9));
  EXPECT_TRUE(engine::recordedMessages().empty());
}

TEST_F(FtpTest, SmallFunctions) {
  EXPECT_EQ(ytest(), 0);
  EXPECT_EQ(ftp_log(-1), 0);
  EXPECT_EQ(ftp_log(0), 1);
}

}  // namespace
