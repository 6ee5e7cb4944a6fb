// Certificate checks and time limits of the transfers, and the libcurl global
// initialisation. The CA data handed to libcurl is the system bundle followed
// by the extra CA file, built once per setting and copied into each handle.
#include "scriptlib/net/transfer_security.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/messages/message_printer.h"
#include "scriptlib/net/curl_library.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "platform/settings_file.h"

namespace scriptlib {

namespace {

TransferSecurity settings;
bool settingsKnown = false;

std::string caBundle;          // system bundle + extra CA file
std::string caBundleFor;       // the extra CA file the bundle was built for
bool caBundleReady = false;
std::string caFileReported;    // last unreadable CA file that was reported

// The most a CA file can hold: thousands of certificates, far more than a
// system bundle has. It is read whole and copied into every handle.
constexpr int64_t kMaxCaFileSize = int64_t{64} << 20;

bool readWhole(const std::string& name, std::string* content) {
  return platform::readRegularFile(name, content, kMaxCaFileSize);
}

// Builds the CA data for the extra file; false when the file can't be read.
bool prepareCaBundle(CURL* handle) {
  if (caBundleReady && caBundleFor == settings.caFile) return true;
  std::string extra;
  std::string name = platform::convertPath(settings.caFile);
  if (!readWhole(name, &extra)) {
    if (caFileReported != settings.caFile) {
      engine::printMessage(engine::kPrintWindowLog, "\nError 062: Can't open %s", settings.caFile.c_str());
      caFileReported = settings.caFile;
    }
    return false;
  }
  std::string system;
  char* defaultBundle = nullptr;
  if (curl::easy_getinfo(handle, CURLINFO_CAINFO, &defaultBundle) == CURLE_OK && defaultBundle)
    readWhole(defaultBundle, &system);
  caBundle = system + "\n" + extra + "\n";
  caBundleFor = settings.caFile;
  caBundleReady = true;
  return true;
}

}  // namespace

bool initCurl() { return curl::load(); }

void loadTransferSecurity() {
  TransferSecurity s;
  std::string text;
  if (platform::readSettingsFile(&text)) {
    // Keys that lower security count only on a line of their own.
    s.caFile = platform::settingsText(text, kCaFileKey, "");
    s.checkCertificates = platform::settingsNumber(text, kCertificateCheckKey, 1) != 0;
    const double seconds = platform::settingsNumber(text, kTransferTimeoutKey, s.totalTimeoutMs / 1000.0);
    if (seconds >= 0 && seconds < 1e6) s.totalTimeoutMs = static_cast<int>(seconds * 1000);
  }
  setTransferSecurity(s);
}

const TransferSecurity& transferSecurity() {
  if (!settingsKnown) loadTransferSecurity();
  return settings;
}

void setTransferSecurity(const TransferSecurity& s) {
  settings = s;
  settingsKnown = true;
  if (caBundleFor != settings.caFile) caBundleReady = false;
}

std::string urlHost(const char* url) {
  if (!url) return std::string();
  std::string u = url;
  size_t start = u.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = u.find_first_of("/?#", start);
  std::string authority = u.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    return authority.substr(0, close == std::string::npos ? std::string::npos : close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

bool isTlsUrl(const char* url) {
  return url && (strncasecmp(url, "https://", 8) == 0 || strncasecmp(url, "ftps://", 7) == 0);
}

bool applyTransferSecurity(CURL* handle, const char* url, bool usesTls, bool wholeLimit) {
  const TransferSecurity& s = transferSecurity();
  curl::easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // No local files, no other protocols, not even through a redirect.
  curl::easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kTransferSchemes);
  curl::easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kTransferSchemes);
  if (s.connectTimeoutMs > 0)
    curl::easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeoutMs));
  if (s.stallTimeoutMs > 0) {
    long seconds = (s.stallTimeoutMs + 999) / 1000;
    curl::easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(s.lowSpeedBytes > 0 ? s.lowSpeedBytes : 1));
    curl::easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds);
  }
  if (wholeLimit && s.totalTimeoutMs > 0)
    curl::easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(s.totalTimeoutMs));
  if (!s.checkCertificates) {
    curl::easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    curl::easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    if (usesTls)
      engine::printMessage(engine::kPrintWindowLog, "\nWarning: certificate check off for %s", urlHost(url).c_str());
    return true;
  }
  curl::easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl::easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (s.caFile.empty()) return true;
  if (!prepareCaBundle(handle)) return false;
  struct curl_blob blob;
  blob.data = const_cast<char*>(caBundle.data());
  blob.len = caBundle.size();
  blob.flags = CURL_BLOB_COPY;
  curl::easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
  return true;
}

}  // namespace scriptlib
