// HTTP and HTTPS requests against real servers that the test starts on
// 127.0.0.1: methods and bodies, header lines, the kept request and its
// connection, the slot contract that plug-ins rely on, large answers, response
// codes, refused connections, stalled answers, the proxy, and certificate
// checks (unknown issuer, wrong host, checks switched off, unreadable CA file).
#include "scriptlib/net/http_requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/messages/message_printer.h"
#include "scriptlib/net/transfer_security.h"
#include "server_support.h"

namespace {

using namespace scriptlib;

// The answer of a request as a string; frees nothing.
std::string fetch(int id) {
  // http_status gives the length plus one, so an answer of 100 bytes reads as 101 and an empty one
  // as 1. Lower values are failures and become a text such as "<status 0>", which matches no
  // expected answer, so callers need no check of their own.
  int length = http_status(id);
  if (length < 1) return "<status " + std::to_string(length) + ">";
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  // An answer is handed out once, so a caller that needs it for several checks must keep the
  // returned string.
  http_result(id, buffer.data(), length + 1);
  // The string ends at the first zero byte, which suits the text answers used here but would cut
  // binary ones.
  return std::string(buffer.data());
}

// The echo names the client's port on a line of its own. "\nport " has six characters, so p + 6 is
// the first digit and stoi stops at the line end. Equal ports in two echoes mean that both
// requests came over one connection; -1 means the line is missing.
int clientPort(const std::string& echo) {
  size_t p = echo.find("\nport ");
  return p == std::string::npos ? -1 : std::stoi(echo.substr(p + 6));
}

class HttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = nettest::scratchFolder("http_requests");
    certFile = folder + "/server.pem";
    keyFile = folder + "/server.key";
    otherCert = folder + "/other.pem";
    otherKey = folder + "/other.key";
    trusted = folder + "/trusted.pem";
    problem = nettest::makeCertificate(certFile, keyFile, "IP:127.0.0.1,DNS:localhost");
    if (problem.empty()) problem = nettest::makeCertificate(otherCert, otherKey, "DNS:otherhost");
    // Both certificates go into one CA file. The issuer of the second server is then trusted too,
    // and a refusal there can come from nothing but the host name.
    if (problem.empty())
      nettest::writeFile(trusted, nettest::readFile(certFile) + nettest::readFile(otherCert));
    if (problem.empty()) problem = plain.start("http_test_server.py", {}, folder);
    if (problem.empty())
      problem = secure.start("http_test_server.py", {certFile, keyFile}, folder);
    if (problem.empty())
      problem = wrongHost.start("http_test_server.py", {otherCert, otherKey}, folder);
  }

  static void TearDownTestSuite() {
    plain.stop();
    secure.stop();
    wrongHost.stop();
  }

  void SetUp() override {
    ASSERT_EQ(problem, "") << "the local test servers could not be started";
    TransferSecurity s;
    s.connectTimeoutMs = 60000;  // takes in the TLS handshake, slow on a loaded machine
    s.stallTimeoutMs = 20000;
    setTransferSecurity(s);
    // A proxy left behind by a failed test would send the other tests' requests to the wrong
    // place.
    http_proxy("", 0);
    // Slots and the kept connection outlive a test. Freeing them makes ids start at 1 again, which
    // FreeingTheKeptRequest relies on.
    freeAllHttpRequests();
    engine::clearRecordedMessages();
    engine::recordMessages(true);
  }

  void TearDown() override {
    engine::recordMessages(false);
    freeAllHttpRequests();
  }

  static std::string url(const std::string& path) { return plain.url("http", path); }

  static inline std::string folder, certFile, keyFile, otherCert, otherKey, trusted, problem;
  static inline nettest::LocalServer plain, secure, wrongHost;
};

TEST_F(HttpTest, MethodsBodiesAndContentTypes) {
  // The data text picks the method: null or empty gives GET, other text POST, and a leading '#'
  // names the method itself. "#PUT {\"y\":2}" is sent as PUT with the body {"y":2}. A body that
  // starts with '{' gets the JSON type unless the header gives its own.
  struct Case {
    const char* data;
    const char* header;
    const char* requestLine;
    const char* body;
    const char* contentType;  // expected Content-Type line, or "" for none
  } cases[] = {
      {nullptr, nullptr, "GET /echo", "body []", ""},
      {"", nullptr, "GET /echo", "body []", ""},
      {"a=1&b=2", nullptr, "POST /echo", "body [a=1&b=2]",
       "Content-Type: application/x-www-form-urlencoded"},
      {"{\"x\":1}", nullptr, "POST /echo", "body [{\"x\":1}]", "Content-Type: application/json"},
      {"#DELETE", nullptr, "DELETE /echo", "body []", ""},
      {"#PUT {\"y\":2}", nullptr, "PUT /echo", "body [{\"y\":2}]", "Content-Type: application/json"},
      {"#PATCH {\"z\":3}", "Content-Type: application/json; charset=utf-8", "PATCH /echo",
       "body [{\"z\":3}]", "Content-Type: application/json; charset=utf-8"},
  };
  for (const Case& c : cases) {
    std::string data = c.data ? c.data : "";
    // A writable copy with its end mark, compared after the request; a method name or body cut out
    // in place would show as a changed text.
    std::vector<char> callerText(data.begin(), data.end());
    callerText.push_back(0);
    // The null row has to arrive as a null pointer, although data holds an empty string for the
    // messages.
    int id = http_send(url("/echo").c_str(), c.data ? callerText.data() : nullptr, c.header);
    ASSERT_GE(id, 1) << data;
    ASSERT_EQ(http_status(id) > 1 ? 1 : 0, 1) << data;
    std::string echo = fetch(id);
    EXPECT_EQ(echo.substr(0, echo.find('\n')), c.requestLine) << data;
    EXPECT_NE(echo.find(c.body), std::string::npos) << data << "\n" << echo;
    if (*c.contentType) {
      // The line ends on both sides force a match of the whole line; otherwise "application/json"
      // would also be found in "application/json; charset=utf-8".
      EXPECT_NE(echo.find(std::string("\n") + c.contentType + "\n"), std::string::npos) << echo;
      size_t first = echo.find("Content-Type:");
      // Searching from behind the first hit finds a second line. In the PATCH row the caller's
      // type must replace the default one, not join it.
      EXPECT_EQ(echo.find("Content-Type:", first + 1), std::string::npos) << "one content type\n" << echo;
    } else {
      EXPECT_EQ(echo.find("Content-Type:"), std::string::npos) << echo;
    }
    EXPECT_STREQ(callerText.data(), data.c_str()) << "the caller's text is only read";
    http_free(id);
  }
}

TEST_F(HttpTest, HeaderTextIsSplitIntoLines) {
  // Covers both kinds of line end and one after the last line; the next request has none at all.
  int id = http_send(url("/echo").c_str(), nullptr, "X-One: 1\r\nX-Two: two words\n");
  std::string echo = fetch(id);
  EXPECT_NE(echo.find("\nX-One: 1\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("\nX-Two: two words\n"), std::string::npos) << echo;
  int single = http_send(url("/echo").c_str(), nullptr, "X-Solo: yes");
  EXPECT_NE(fetch(single).find("\nX-Solo: yes\n"), std::string::npos);
}

TEST_F(HttpTest, GetsReuseTheKeptRequestAndItsConnection) {
  int first = http_send(url("/echo").c_str(), nullptr, nullptr);
  int port1 = clientPort(fetch(first));
  int second = http_send(url("/echo").c_str(), nullptr, nullptr);
  // The same id comes back for a second GET, so a caller must not treat the two requests as
  // separate slots.
  EXPECT_EQ(second, first);
  EXPECT_EQ(clientPort(fetch(second)), port1) << "the kept connection is used again";

  // A POST ends the kept request; its own connection is then the kept one, and
  // a GET after it must not repeat the POST's method or body.
  int post = http_send(url("/echo").c_str(), "p=1", nullptr);
  // Fetched into a variable since the answer can be taken just once and the port is needed twice.
  std::string postEcho = fetch(post);
  int postPort = clientPort(postEcho);
  EXPECT_NE(postPort, port1);
  int get = http_send(url("/echo").c_str(), nullptr, nullptr);
  // The GET takes over the POST's slot and, as the port check below shows, its connection.
  // Leftover POST settings would show up in the method or body.
  EXPECT_EQ(get, post);
  std::string getEcho = fetch(get);
  EXPECT_EQ(getEcho.substr(0, 9), "GET /echo");
  EXPECT_NE(getEcho.find("body []"), std::string::npos);
  EXPECT_EQ(clientPort(getEcho), postPort);
}

TEST_F(HttpTest, FreeingTheKeptRequest) {
  int id = http_send(url("/echo").c_str(), nullptr, nullptr);
  int port = clientPort(fetch(id));
  EXPECT_EQ(http_free(0), 1);  // 0 names the kept request
  // A freed slot reports kHttpFailed, while an id that was not given out, as in the next test,
  // reports kHttpBadId.
  EXPECT_EQ(http_status(id), kHttpFailed);
  EXPECT_EQ(http_free(0), 0);  // none is kept any more
  int next = http_send(url("/echo").c_str(), nullptr, nullptr);
  // The freed slot is given out again, so the new request has the old id but a new connection.
  EXPECT_EQ(next, 1);
  EXPECT_NE(clientPort(fetch(next)), port) << "a freed request's connection is closed";
}

TEST_F(HttpTest, SlotContractForPlugins) {
  EXPECT_EQ(http_status(0), kHttpBadId);
  EXPECT_EQ(http_status(5), kHttpBadId);
  EXPECT_EQ(http_free(5), 0);
  EXPECT_EQ(http_send(nullptr, nullptr, nullptr), 0);

  int id = http_send(url("/big?n=100").c_str(), nullptr, nullptr);
  ASSERT_GE(id, 1);
  // 100 bytes plus one for the end mark, the size of buffer a plug-in needs.
  EXPECT_EQ(http_status(id), 101);
  char buffer[16];
  // Filled with a known character so that a write by the calls that should copy nothing can be
  // seen.
  std::memset(buffer, '#', sizeof buffer);
  // A null buffer gives 0 but does not use up the answer, since the calls below still get it.
  EXPECT_EQ(http_result(id, nullptr, 10), 0);
  EXPECT_EQ(http_result(id, buffer, 0), 101);  // copies nothing, keeps the answer
  EXPECT_EQ(buffer[0], '#');
  // The size counts the end mark, so 10 leaves room for nine characters, '!' (33) to ')' (41). The
  // result is still the full 101, and the 91 bytes that did not fit are gone with this call.
  EXPECT_EQ(http_result(id, buffer, 10), 101);
  EXPECT_STREQ(buffer, "!\"#$%&'()");
  EXPECT_EQ(http_result(id, buffer, 10), 0);  // the answer was handed out
  EXPECT_EQ(http_free(id), 1);
  EXPECT_EQ(http_status(id), kHttpFailed);

  int empty = http_send(url("/empty").c_str(), nullptr, nullptr);
  // Status 1 tells an empty answer from a failed request, although http_result gives 0 for both.
  EXPECT_EQ(http_status(empty), 1);
  EXPECT_EQ(http_result(empty, buffer, 10), 0);
}

TEST_F(HttpTest, LargeAnswers) {
  // 6291463 bytes, a size that is no multiple of a usual buffer, so the last piece is a partial
  // one.
  const int n = 6 * 1024 * 1024 + 7;
  std::string expected;
  expected.reserve(n);
  // The characters run from 33 to 122 and start over, so there is no zero byte and strlen can
  // measure the answer.
  for (int i = 0; i < n; ++i) expected += static_cast<char>(33 + i % 90);

  const char* text = http_transfer(url("/big?n=" + std::to_string(n)).c_str(), nullptr);
  // ASSERT, because strlen on a null pointer would crash the whole test program.
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::strlen(text), static_cast<size_t>(n));
  EXPECT_TRUE(std::string(text) == expected);

  int id = http_send(url("/big?n=" + std::to_string(n)).c_str(), nullptr, nullptr);
  EXPECT_EQ(http_status(id), n + 1);
  EXPECT_TRUE(fetch(id) == expected);
}

TEST_F(HttpTest, ResponseCodesAreKept) {
  int id = http_send(url("/code?c=404").c_str(), nullptr, nullptr);
  EXPECT_EQ(http_status(id), 9);  // the answer "code 404" still arrives
  // An error code from the server is still a completed request: the body arrives and the code is
  // asked for separately.
  EXPECT_EQ(httpResponseCode(id), 404);
  EXPECT_EQ(fetch(id), "code 404");
  const char* text = http_transfer(url("/code?c=503").c_str(), "q=1");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "code 503");
  // http_transfer returns no id, so its code is read from this shared value, which the next
  // transfer overwrites.
  EXPECT_EQ(lastHttpResponseCode(), 503);
  http_transfer(url("/echo").c_str(), nullptr);
  EXPECT_EQ(lastHttpResponseCode(), 200);
}

TEST_F(HttpTest, RefusedConnectionAndStalledAnswer) {
  int refused = http_send("http://127.0.0.1:1/echo", nullptr, nullptr);
  // A refused connection has its own status, apart from kHttpFailed; http_transfer can tell its
  // caller no more than null.
  EXPECT_EQ(http_status(refused), kHttpNoConnection);
  EXPECT_EQ(http_transfer("http://127.0.0.1:1/echo", nullptr), nullptr);

  TransferSecurity s = transferSecurity();
  // Cut from the 20 s of SetUp so that the silent server is given up after about a second.
  s.stallTimeoutMs = 1000;
  setTransferSecurity(s);
  int stalled = http_send(url("/stall").c_str(), nullptr, nullptr);
  EXPECT_EQ(http_status(stalled), kHttpFailed);
  char buffer[8];
  EXPECT_EQ(http_result(stalled, buffer, sizeof buffer), 0) << "a failed answer is released";
}

// A "@Timeout:" header line bounds one transfer and is not sent: a
// 30-second answer that no setting limits is given up, the line is dropped
// from what the server sees, and a limit that is no positive number is
// ignored.
TEST_F(HttpTest, ATimeoutLineBoundsOneTransfer) {
  TransferSecurity none = transferSecurity();
  // Zero switches both limits off, so nothing but the header line can end these transfers early.
  none.stallTimeoutMs = none.totalTimeoutMs = 0;
  setTransferSecurity(none);
  // The limit stands on the second line here and on the first below, since it must be found
  // wherever it is.
  EXPECT_EQ(http_status(http_send(url("/trickle").c_str(), nullptr, "X-One: 1\r\n@Timeout: 1")), kHttpFailed);
  EXPECT_EQ(http_status(http_send(url("/trickle").c_str(), nullptr, "@Timeout: 0.5")), kHttpFailed);
  // 20 seconds is far more than the echo needs, so the request completes and its header lines can
  // be looked at.
  const int shown = http_send(url("/echo").c_str(), nullptr, "@Timeout: 20\r\nX-One: 1");
  const std::string echo = fetch(shown);
  EXPECT_NE(echo.find("\nX-One: 1\n"), std::string::npos) << echo;
  EXPECT_EQ(echo.find("Timeout"), std::string::npos) << echo;
  for (const char* ignored : {"@Timeout: 0", "@Timeout: soon"}) {
    const int id = http_send(url("/trickle?s=2").c_str(), nullptr, ignored);
    // Two seconds at two bytes each make "abab"; a limit of 0 taken literally would have ended the
    // transfer before that.
    EXPECT_EQ(fetch(id), "abab") << ignored;
  }
}

// A server that trickles two bytes a second: a short answer comes whole
// without limits, a 30-second one is given up by the low-speed limit or by
// the overall limit, each on its own; local files and other schemes are
// never fetched.
TEST_F(HttpTest, TricklingServerAndSchemesOtherThanTheFour) {
  TransferSecurity none = transferSecurity();
  none.stallTimeoutMs = none.totalTimeoutMs = 0;
  setTransferSecurity(none);
  const char* whole = http_transfer(url("/trickle?s=2").c_str(), nullptr);
  ASSERT_NE(whole, nullptr);
  EXPECT_STREQ(whole, "abab");

  TransferSecurity lowSpeed = none;
  lowSpeed.stallTimeoutMs = 2000;
  // The server sends two bytes a second, below these 100, so the transfer is given up although
  // data keeps arriving.
  lowSpeed.lowSpeedBytes = 100;
  setTransferSecurity(lowSpeed);
  EXPECT_EQ(http_transfer(url("/trickle").c_str(), nullptr), nullptr);
  // Copied from none and not from lowSpeed, so that the overall limit acts alone.
  TransferSecurity overall = none;
  overall.totalTimeoutMs = 2000;
  setTransferSecurity(overall);
  EXPECT_EQ(http_transfer(url("/trickle").c_str(), nullptr), nullptr);

  EXPECT_EQ(http_transfer("file:///etc/hostname", nullptr), nullptr);
  // Nothing is expected to listen on port 1, so a connection attempt would give kHttpNoConnection,
  // as in the refused request above. kHttpFailed shows that the scheme itself was turned down.
  for (const char* url : {"file:///etc/hostname", "dict://127.0.0.1:1/x", "gopher://127.0.0.1:1/"})
    EXPECT_EQ(http_status(http_send(url, nullptr, nullptr)), kHttpFailed) << url;
}

TEST_F(HttpTest, Proxy) {
  EXPECT_EQ(http_proxy(nullptr, 80), 0);
  EXPECT_EQ(http_proxy("127.0.0.1", -1), 0);
  // The plain test server plays the proxy; it echoes the request line it is given.
  ASSERT_EQ(http_proxy("127.0.0.1", plain.port()), 1);
  // Names under .invalid are reserved and do not resolve, so an answer can only have come through
  // the proxy. The full URL in the request line is the form that a proxy receives.
  int id = http_send("http://quotes.example.invalid/echo", nullptr, nullptr);
  std::string echo = fetch(id);
  EXPECT_EQ(echo.substr(0, echo.find('\n')), "GET http://quotes.example.invalid/echo") << echo;
  http_free(id);
  // Now the proxy is dead while the target itself is up, so the failure proves that the request
  // did not go straight to the target.
  ASSERT_EQ(http_proxy("127.0.0.1", 1), 1);
  EXPECT_EQ(http_status(http_send(url("/echo").c_str(), nullptr, nullptr)), kHttpNoConnection);
  // An empty host turns the proxy off, and the next request reaches the server directly again.
  ASSERT_EQ(http_proxy("", 0), 1);
  EXPECT_GT(http_status(http_send(url("/echo").c_str(), "a=1", nullptr)), 1);
}

TEST_F(HttpTest, HttpsChecksTheCertificate) {
  std::string u = secure.url("https", "/echo");
  // No CA file is set yet, so the server's certificate has no known issuer.
  int unknownIssuer = http_send(u.c_str(), nullptr, nullptr);
  EXPECT_EQ(http_status(unknownIssuer), kHttpFailed) << "a self-signed server is refused";
  // A header used to switch the checks off; it must not any more.
  int withHeader = http_send(u.c_str(), "a=1", "Accept: text/plain");
  EXPECT_EQ(http_status(withHeader), kHttpFailed);

  TransferSecurity s = transferSecurity();
  s.caFile = trusted;
  setTransferSecurity(s);
  int trustedId = http_send(u.c_str(), "a=1", "Accept: text/plain");
  ASSERT_GT(http_status(trustedId), 1);
  EXPECT_EQ(fetch(trustedId).substr(0, 10), "POST /echo");

  // The trusted file holds this server's certificate as well, so the issuer passes and the name
  // otherhost is what fails.
  int otherHost = http_send(wrongHost.url("https", "/echo").c_str(), nullptr, nullptr);
  EXPECT_EQ(http_status(otherHost), kHttpFailed) << "a certificate for another host is refused";
  EXPECT_TRUE(engine::recordedMessages().empty());
}

TEST_F(HttpTest, ChecksSwitchedOffWarnOnEveryRequest) {
  TransferSecurity s = transferSecurity();
  s.checkCertificates = false;
  setTransferSecurity(s);
  // Two equal GETs, the second of which may reuse the kept request; the warning has to come for it
  // too.
  for (int i = 0; i < 2; ++i) {
    int id = http_send(secure.url("https", "/echo").c_str(), nullptr, nullptr);
    EXPECT_GT(http_status(id), 1);
  }
  http_send(url("/echo").c_str(), nullptr, nullptr);  // plain HTTP: no warning
  const auto& printed = engine::recordedMessages();
  // Two warnings for three requests: the plain HTTP one adds none.
  ASSERT_EQ(printed.size(), 2u);
  for (const auto& m : printed) {
    EXPECT_EQ(m.text, "\nWarning: certificate check off for 127.0.0.1");
    EXPECT_EQ(m.printMode, 5);
  }
}

TEST_F(HttpTest, UnreadableCaFileIsReportedAndNothingIsSent) {
  TransferSecurity s = transferSecurity();
  s.caFile = folder + "/missing.pem";
  setTransferSecurity(s);
  int id = http_send(secure.url("https", "/echo").c_str(), nullptr, nullptr);
  EXPECT_EQ(http_status(id), kHttpFailed);
  // A second request with the same missing file fails again but must add no message, so the count
  // below stays at one.
  http_send(secure.url("https", "/echo").c_str(), nullptr, nullptr);
  const auto& printed = engine::recordedMessages();
  ASSERT_EQ(printed.size(), 1u) << "reported once";
  EXPECT_EQ(printed[0].text, "\nError 062: Can't open " + folder + "/missing.pem");
}

}  // namespace
