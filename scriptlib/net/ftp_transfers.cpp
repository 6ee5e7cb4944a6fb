// FTP transfers on worker threads. The start functions (GUI thread) set up one
// libcurl handle and hand it to a detached worker, which performs it, records
// the result and releases everything before it marks the transfer as ended.
#include "scriptlib/net/ftp_transfers.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/file_replacement.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "scriptlib/net/curl_library.h"
#include "scriptlib/net/transfer_security.h"

namespace scriptlib {

namespace {

constexpr int kStatusRunning = 0;
constexpr int kStatusDone = 1;
constexpr int kStatusFailed = 255;  // read as a signed byte: -1

enum class Kind { Download, Upload, Date };

// One transfer at a time. The start function writes every field before the
// worker starts; afterwards only the worker writes, except the stop request.
struct FtpTransfer {
  std::atomic<bool> busy{false};
  std::atomic<int> size{0};
  std::atomic<int> sent{0};
  std::atomic<int> fileTime{0};
  std::atomic<bool> stopRequest{false};
  std::atomic<int> status{kStatusDone};
  bool stopped = false;  // the worker took the stop request
  Kind kind = Kind::Download;
  CURL* handle = nullptr;
  char localName[1024] = {};
  FILE* localFile = nullptr;  // an upload's file
  // A download's file, written beside the local file and renamed over it when
  // the download has ended or was stopped.
  std::unique_ptr<platform::FileReplacement> download;
  FILE* logFile = nullptr;
};

FtpTransfer transfer;
bool logOn = false;  // GUI thread only

bool hasFtpScheme(const char* url) {
  return url && (strncasecmp(url, "ftp://", 6) == 0 || strncasecmp(url, "ftps://", 7) == 0);
}

// The file name of a local path: the text after its last '/', or the whole path.
std::string fileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The url as given when the last segment of its path holds a '.'; otherwise
// the url with '/' (when missing) and the local file's name appended.
std::string targetUrl(const char* url, const std::string& localPath) {
  std::string u = url;
  size_t hostStart = u.find("://");
  hostStart = hostStart == std::string::npos ? 0 : hostStart + 3;
  size_t pathStart = u.find('/', hostStart);
  std::string pathPart = pathStart == std::string::npos ? std::string() : u.substr(pathStart);
  std::string last = pathPart.substr(pathPart.rfind('/') == std::string::npos ? 0 : pathPart.rfind('/') + 1);
  if (last.find('.') != std::string::npos) return u;
  if (u.empty() || u.back() != '/') u += '/';
  return u + fileNameOf(localPath);
}

void resetState() {
  transfer.size = 0;
  transfer.sent = 0;
  transfer.fileTime = 0;
  transfer.stopRequest = false;
  transfer.stopped = false;
  transfer.status = kStatusRunning;
  transfer.localName[0] = 0;
  transfer.localFile = nullptr;
  transfer.download.reset();
  transfer.logFile = nullptr;
  transfer.handle = nullptr;
}

// Undoes a start that did not reach its worker; a script that polls anyway
// sees a failed transfer.
void abandonStart() {
  if (transfer.handle) curl::easy_cleanup(transfer.handle);
  if (transfer.localFile) std::fclose(transfer.localFile);
  if (transfer.logFile) std::fclose(transfer.logFile);
  resetState();
  transfer.status = kStatusFailed;
  transfer.busy = false;
}

// A pending stop ends the transfer, which then counts as done; true when it
// did.
bool takeStopRequest() {
  if (!transfer.stopRequest.exchange(false)) return false;
  transfer.stopped = true;
  return true;
}

// The download's replacement file, made on the first chunk; false when it
// can't be created.
bool openDownload() {
  if (!transfer.download) transfer.download = std::make_unique<platform::FileReplacement>(transfer.localName);
  return transfer.download->stream() != nullptr;
}

size_t writeChunk(char* data, size_t size, size_t count, void*) {
  size_t n = size * count;
  if (!openDownload()) return CURL_WRITEFUNC_ERROR;
  if (takeStopRequest()) return CURL_WRITEFUNC_ERROR;
  return transfer.download->write(data, n) ? n : 0;
}

size_t readChunk(char* buffer, size_t size, size_t count, void*) {
  if (takeStopRequest()) return CURL_READFUNC_ABORT;
  return std::fread(buffer, 1, size * count, transfer.localFile);
}

size_t swallowHeaders(char*, size_t size, size_t count, void*) { return size * count; }

int progress(void*, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
             curl_off_t upNow) {
  if (downTotal != 0) {
    transfer.size = static_cast<int>(downTotal);
    transfer.sent = static_cast<int>(downNow);
  }
  if (upTotal != 0) transfer.sent = static_cast<int>(upNow);
  return 0;
}

// The protocol trace for "ftp_log.txt": texts and command lines, with the
// argument of a PASS command replaced by asterisks. Transferred data is left out.
int writeTrace(CURL*, curl_infotype type, char* data, size_t size, void*) {
  FILE* f = transfer.logFile;
  if (!f) return 0;
  const char* prefix = type == CURLINFO_TEXT ? "* " : type == CURLINFO_HEADER_IN ? "< "
                       : type == CURLINFO_HEADER_OUT ? "> " : nullptr;
  if (!prefix) return 0;
  std::string text(data, size);
  if (type == CURLINFO_HEADER_OUT && strncasecmp(text.c_str(), "PASS ", 5) == 0)
    text = "PASS ****\r\n";
  std::fputs(prefix, f);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
  return 0;
}

// A download that ended or was stopped puts its file in place; true when it
// did (or there was no download). A failed one leaves the old file as it was.
bool placeDownload(bool ended) {
  if (!transfer.download) return true;
  const bool placed = ended && transfer.download->stream() && transfer.download->commit();
  transfer.download.reset();
  return placed;
}

void worker() {
  CURLcode result = curl::easy_perform(transfer.handle);
  if (result == CURLE_OK) {
    curl_off_t time = -1;
    if (curl::easy_getinfo(transfer.handle, CURLINFO_FILETIME_T, &time) == CURLE_OK && time >= 0)
      transfer.fileTime = static_cast<int>(time);
    curl_off_t length = -1;
    if (transfer.size == 0 &&
        curl::easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
            CURLE_OK &&
        length > 0)
      transfer.size = static_cast<int>(length);
    // An empty remote file brings no chunk; the download still leaves its file.
    if (transfer.kind == Kind::Download) openDownload();
  }
  // The file is in place before the status tells the script the transfer ended.
  const bool placed = placeDownload(result == CURLE_OK || transfer.stopped);
  const bool done = (result == CURLE_OK && placed) || transfer.stopped;
  int expected = kStatusRunning;
  transfer.status.compare_exchange_strong(expected, done ? kStatusDone : kStatusFailed);
  curl::easy_cleanup(transfer.handle);
  transfer.handle = nullptr;
  if (transfer.localFile) std::fclose(transfer.localFile);
  transfer.localFile = nullptr;
  if (transfer.logFile) std::fclose(transfer.logFile);
  transfer.logFile = nullptr;
  transfer.localName[0] = 0;
  transfer.busy = false;  // last: the next transfer may start
}

// Common start: refuses while a transfer runs or for a foreign scheme, makes the
// handle and sets the options every kind shares. False when refused.
bool beginTransfer(Kind kind, const std::string& url, const char* user, const char* password) {
  if (transfer.busy || !hasFtpScheme(url.c_str()) || !initCurl()) return false;
  resetState();
  transfer.busy = true;
  transfer.kind = kind;
  transfer.handle = curl::easy_init();
  if (!transfer.handle) {
    abandonStart();
    return false;
  }
  CURL* h = transfer.handle;
  bool withPassword = password && *password;
  bool tls = strncasecmp(url.c_str(), "ftps://", 7) == 0 || withPassword;
  // A password never travels in clear: with one, the control connection must
  // switch to TLS, or the transfer fails.
  if (withPassword) curl::easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  if (!applyTransferSecurity(h, url.c_str(), tls, false)) {
    abandonStart();
    return false;
  }
  curl::easy_setopt(h, CURLOPT_URL, url.c_str());
  if (user) curl::easy_setopt(h, CURLOPT_USERNAME, user);
  if (password) curl::easy_setopt(h, CURLOPT_PASSWORD, password);
  if (logOn) {
    transfer.logFile = platform::openRegularFile("ftp_log.txt", "w");
    if (!transfer.logFile) {
      abandonStart();
      return false;
    }
    curl::easy_setopt(h, CURLOPT_DEBUGFUNCTION, writeTrace);
    curl::easy_setopt(h, CURLOPT_VERBOSE, 1L);
  }
  return true;
}

int startWorker() {
  try {
    std::thread(worker).detach();
  } catch (...) {
    abandonStart();
    return 0;
  }
  return 1;
}

void enableProgress(CURL* h) {
  curl::easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl::easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
}

}  // namespace

int ftp_download(const char* url, const char* path, const char* user, const char* password) {
  if (!url || !path || transfer.busy) return 0;
  std::string local = platform::convertPath(path);
  if (!beginTransfer(Kind::Download, targetUrl(url, local), user, password)) return 0;
  std::snprintf(transfer.localName, sizeof transfer.localName, "%s", local.c_str());
  CURL* h = transfer.handle;
  curl::easy_setopt(h, CURLOPT_WRITEFUNCTION, writeChunk);
  enableProgress(h);
  return startWorker();
}

int ftp_upload(const char* url, const char* path, const char* user, const char* password) {
  if (!url || !path || transfer.busy) return 0;
  std::string local = platform::convertPath(path);
  if (!beginTransfer(Kind::Upload, targetUrl(url, local), user, password)) return 0;
  std::snprintf(transfer.localName, sizeof transfer.localName, "%s", local.c_str());
  transfer.localFile = platform::openRegularFile(transfer.localName, "rb");
  if (!transfer.localFile) {
    abandonStart();
    return 0;
  }
  std::fseek(transfer.localFile, 0, SEEK_END);
  long length = std::ftell(transfer.localFile);
  std::fseek(transfer.localFile, 0, SEEK_SET);
  transfer.size = static_cast<int>(length < 0 ? 0 : length);
  CURL* h = transfer.handle;
  curl::easy_setopt(h, CURLOPT_READFUNCTION, readChunk);
  curl::easy_setopt(h, CURLOPT_READDATA, transfer.localFile);
  curl::easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl::easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(length < 0 ? 0 : length));
  enableProgress(h);
  return startWorker();
}

int ftp_getdate(const char* url, const char* user, const char* password) {
  if (!url || transfer.busy) return 0;
  if (!beginTransfer(Kind::Date, url, user, password)) return 0;
  CURL* h = transfer.handle;
  curl::easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl::easy_setopt(h, CURLOPT_FILETIME, 1L);
  curl::easy_setopt(h, CURLOPT_HEADER, 0L);
  curl::easy_setopt(h, CURLOPT_HEADERFUNCTION, swallowHeaders);
  // For FTP the file facts arrive as header-like lines on the data path too.
  curl::easy_setopt(h, CURLOPT_WRITEFUNCTION, swallowHeaders);
  return startWorker();
}

void ftp_stop() { transfer.stopRequest = true; }

int ftp_size() { return transfer.size; }
int ftp_sent() { return transfer.sent; }
int ftp_timestamp() { return transfer.fileTime; }
int ftp_status() { return static_cast<signed char>(transfer.status.load()); }

int ftp_log(int on) {
  if (on != 0 && on != 1) return 0;
  logOn = on == 1;
  return 1;
}

int ytest() { return 0; }

bool ftpBusy() { return transfer.busy; }

}  // namespace scriptlib
