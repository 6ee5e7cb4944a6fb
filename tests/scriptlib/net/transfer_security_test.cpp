// The transfer settings from the settings file, and the URL helpers that
// messages and the TLS decisions use.
#include "scriptlib/net/transfer_security.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "server_support.h"

namespace {

using namespace scriptlib;
namespace fs = std::filesystem;

TEST(TransferSecurity, SettingsFromTheSettingsFile) {
  std::string folder = nettest::scratchFolder("transfer_security");
  fs::path old = fs::current_path();
  fs::current_path(folder);

  loadTransferSecurity();  // no settings file: checks on, no extra CA file
  EXPECT_TRUE(transferSecurity().checkCertificates);
  EXPECT_EQ(transferSecurity().caFile, "");

  nettest::writeFile("Tavro.ini", "Mute = 1\nHttpsCAFile = \"certs/test ca.pem\"\nHttpsCheck = 1\n");
  loadTransferSecurity();
  EXPECT_TRUE(transferSecurity().checkCertificates);
  EXPECT_EQ(transferSecurity().caFile, "certs/test ca.pem");

  nettest::writeFile("#TavroFix.ini", "#HttpsCheck = 0\nHttpsCheck = 0\n");
  loadTransferSecurity();
  EXPECT_FALSE(transferSecurity().checkCertificates);
  EXPECT_EQ(transferSecurity().caFile, "");
  fs::current_path(old);
}

TEST(TransferSecurity, UrlHelpers) {
  struct Case {
    const char* url;
    const char* host;
    bool tls;
  } cases[] = {
      {"https://api.example.com/v3/accounts?x=1", "api.example.com", true},
      {"HTTPS://user:key@api.example.com:8443/", "api.example.com", true},
      {"ftps://127.0.0.1:990/file", "127.0.0.1", true},
      {"ftp://[::1]:21/a.csv", "[::1]", false},
      {"http://quotes.example", "quotes.example", false},
      {"plainhost/path", "plainhost", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(urlHost(c.url), c.host) << c.url;
    EXPECT_EQ(isTlsUrl(c.url), c.tls) << c.url;
  }
  EXPECT_EQ(urlHost(nullptr), "");
  EXPECT_FALSE(isTlsUrl(nullptr));
}

}  // namespace
