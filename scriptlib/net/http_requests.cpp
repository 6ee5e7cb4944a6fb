// The four HTTP request slots: requests performed synchronously on libcurl easy
// handles, answers kept in engine memory labelled "HTT". GUI thread only.
#include "scriptlib/net/http_requests.h"

#include <strings.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/memory.h"
#include "scriptlib/net/curl_library.h"
#include "scriptlib/net/transfer_security.h"

namespace scriptlib {

namespace {

struct HttpSlot {
  CURL* handle = nullptr;
  int16_t status = kHttpFailed;
  char* data = nullptr;  // received bytes, always followed by a zero byte
  int length = 0;        // bytes received + 1; 0 when empty
  int responseCode = 0;
};

HttpSlot slots[kHttpSlots];
int keptId = 0;
int activeHandles = 0;
int lastResponseCode = 0;
char proxy[100];

bool validId(int id) { return id >= 1 && id <= kHttpSlots; }

void releaseData(HttpSlot& s) {
  engine::freeMemory(s.data);
  s.data = nullptr;
  s.length = 0;
}

void releaseHandle(HttpSlot& s) {
  if (!s.handle) return;
  curl::easy_cleanup(s.handle);
  s.handle = nullptr;
  --activeHandles;
}

// Appends a received chunk to the slot's answer. Returning less than n aborts
// the transfer (no handle, no memory, or an answer beyond the int range).
size_t receiveChunk(char* chunk, size_t size, size_t count, void* user) {
  HttpSlot* s = static_cast<HttpSlot*>(user);
  size_t n = size * count;
  if (!s->handle) return 0;
  if (n == 0) return 0;
  if (n > static_cast<size_t>(INT_MAX - 1 - s->length)) return 0;
  if (!s->data) {
    char* block = static_cast<char*>(engine::allocMemory(n + 1, "HTT"));
    if (!block) return 0;
    std::memcpy(block, chunk, n);
    block[n] = 0;
    s->data = block;
    s->length = static_cast<int>(n) + 1;
    return n;
  }
  uint64_t bytes = static_cast<uint64_t>(s->length) + n;  // old bytes + terminator + new
  char* block = static_cast<char*>(engine::reallocMemory(s->data, bytes));
  if (!block) return 0;
  std::memcpy(block + s->length - 1, chunk, n);
  block[s->length - 1 + n] = 0;
  s->data = block;
  s->length += static_cast<int>(n);
  return n;
}

// The time limit of a "@Timeout: <seconds>" line in ms, or -1 when the line
// is another one (0 for a limit that is not a positive number).
long timeoutLineMs(const std::string& line) {
  const size_t n = std::strlen(kHttpTimeoutLine);
  if (line.compare(0, n, kHttpTimeoutLine) != 0) return -1;
  const double seconds = std::strtod(line.c_str() + n, nullptr);
  return seconds > 0 && seconds < 1e6 ? static_cast<long>(seconds * 1000) : 0;
}

curl_slist* appendLine(curl_slist* list, const std::string& line, long* timeoutMs) {
  const long ms = timeoutLineMs(line);
  if (ms >= 0) {
    if (ms > 0) *timeoutMs = ms;
    return list;
  }
  curl_slist* l = curl::slist_append(list, line.c_str());
  return l ? l : list;
}

// Appends the header text to the list: split at CR and LF into lines when it
// holds a line feed, else as one line. A time limit line sets *timeoutMs
// instead.
curl_slist* appendHeaderLines(curl_slist* list, const char* header, long* timeoutMs) {
  if (!std::strchr(header, '\n')) return appendLine(list, header, timeoutMs);
  std::string text = header;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) list = appendLine(list, text.substr(pos, end - pos), timeoutMs);
    pos = end + 1;
  }
  return list;
}

// Shortens the time limits of a transfer to ms.
void limitTransfer(CURL* h, long ms) {
  const TransferSecurity& s = transferSecurity();
  const long whole = s.totalTimeoutMs > 0 && s.totalTimeoutMs < ms ? s.totalTimeoutMs : ms;
  curl::easy_setopt(h, CURLOPT_TIMEOUT_MS, whole);
  if (s.connectTimeoutMs <= 0 || s.connectTimeoutMs > whole) curl::easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, whole);
}

// Picks the slot for a new request and makes sure it has a handle; 0 when none.
int takeSlot(bool withData) {
  if (keptId && withData) {
    releaseHandle(slots[keptId - 1]);
    keptId = 0;
  }
  if (!keptId || withData) {
    int id = 0;
    for (int i = 0; i < kHttpSlots && !id; ++i)
      if (!slots[i].handle) id = i + 1;
    if (!id) return 0;
    keptId = id;
  }
  HttpSlot& s = slots[keptId - 1];
  if (s.handle) {
    // A reused handle keeps its connection, but not the options of the last
    // request (method, body, header list).
    curl::easy_reset(s.handle);
  } else {
    s.handle = curl::easy_init();
    if (!s.handle) {
      keptId = 0;
      return 0;
    }
    ++activeHandles;
  }
  return keptId;
}

}  // namespace

int http_send(const char* url, const char* data, const char* header) {
  if (!url || !initCurl()) return 0;
  int id = takeSlot(data != nullptr);
  if (!id) return 0;
  HttpSlot& s = slots[id - 1];
  CURL* h = s.handle;
  releaseData(s);  // an answer not fetched before is not mixed into this one
  s.responseCode = 0;

  curl::easy_setopt(h, CURLOPT_WRITEFUNCTION, receiveChunk);
  curl::easy_setopt(h, CURLOPT_WRITEDATA, &s);
  curl::easy_setopt(h, CURLOPT_URL, url);
  if (proxy[0]) curl::easy_setopt(h, CURLOPT_PROXY, proxy);
  if (!applyTransferSecurity(h, url, strncasecmp(url, "https", 5) == 0)) {
    s.status = kHttpFailed;
    return id;
  }

  curl_slist* headers = nullptr;
  bool jsonGiven = false;
  long timeoutMs = 0;
  if (header && *header) {
    jsonGiven = std::strstr(header, "json") != nullptr;
    headers = appendHeaderLines(headers, header, &timeoutMs);
  }
  if (timeoutMs > 0) limitTransfer(h, timeoutMs);

  std::string method;
  const char* body = nullptr;
  if (data && *data) {
    if (data[0] == '#') {
      const char* blank = std::strchr(data, ' ');
      method.assign(data + 1, blank ? static_cast<size_t>(blank - data - 1) : std::strlen(data + 1));
      curl::easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
      if (blank) body = blank + 1;
    } else {
      curl::easy_setopt(h, CURLOPT_POST, 1L);
      body = data;
    }
    if (body && body[0] == '{' && !jsonGiven) {
      curl_slist* l = curl::slist_append(headers, "Content-Type: application/json");
      if (l) headers = l;
    }
    if (body && body[0] != '#') curl::easy_setopt(h, CURLOPT_POSTFIELDS, body);
  }
  if (headers) curl::easy_setopt(h, CURLOPT_HTTPHEADER, headers);

  s.status = kHttpPending;
  CURLcode result = curl::easy_perform(h);
  long code = 0;
  curl::easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  s.responseCode = static_cast<int>(code);
  lastResponseCode = s.responseCode;
  if (result == CURLE_OK) {
    s.status = kHttpDone;
  } else if (result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_COULDNT_RESOLVE_HOST ||
             result == CURLE_COULDNT_CONNECT) {
    s.status = kHttpNoConnection;
  } else {
    s.status = kHttpFailed;
    releaseData(s);
  }
  curl::easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl::slist_free_all(headers);
  return id;
}

int http_post(const char* url, const char* data) { return http_send(url, data, nullptr); }

int http_status(int id) {
  if (!validId(id)) return kHttpBadId;
  const HttpSlot& s = slots[id - 1];
  if (s.status != kHttpDone) return s.status;
  return s.length < 1 ? 1 : s.length;
}

int http_result(int id, char* buffer, int size) {
  if (!buffer || !validId(id)) return 0;
  HttpSlot& s = slots[id - 1];
  if (s.status != kHttpDone || !s.data || s.length < 1) return 0;
  int stored = s.length;
  if (size <= 0) return stored;
  int n = stored - 1 < size - 1 ? stored - 1 : size - 1;
  std::memcpy(buffer, s.data, static_cast<size_t>(n));
  buffer[n] = 0;
  releaseData(s);
  return stored;
}

int http_free(int id) {
  if (id == 0) id = keptId;
  if (!validId(id)) return 0;
  if (id == keptId) keptId = 0;
  HttpSlot& s = slots[id - 1];
  releaseHandle(s);
  s.status = kHttpFailed;
  releaseData(s);
  return 1;
}

const char* http_transfer(const char* url, const char* data) {
  int id = http_post(url, data);
  if (!id) return nullptr;
  // The request has ended inside http_send, so its state is final here.
  int length = http_status(id);
  if (length < 1) {
    http_free(id);
    return nullptr;
  }
  char* buffer = static_cast<char*>(engine::tempBuffer(static_cast<uint64_t>(length), 2));
  int copied = buffer ? http_result(id, buffer, length) : 0;
  http_free(id);
  return copied ? buffer : nullptr;
}

int http_proxy(const char* host, int port) {
  if (!host || port < 0) return 0;
  if (!*host)
    proxy[0] = 0;
  else
    std::snprintf(proxy, sizeof proxy, "%s:%d", host, port);
  return 1;
}

int httpResponseCode(int id) { return validId(id) ? slots[id - 1].responseCode : 0; }

int lastHttpResponseCode() { return lastResponseCode; }

void freeAllHttpRequests() {
  for (int id = 1; id <= kHttpSlots; ++id) http_free(id);
  keptId = 0;
}

}  // namespace scriptlib
