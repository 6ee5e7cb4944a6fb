// HTTP requests of scripts, the history download and the broker plug-ins: four
// request slots on the libcurl easy interface. A request is performed at once,
// inside the call; its answer stays in its slot until it is fetched or freed.
// http_send, http_status, http_result and http_free are handed to broker
// plug-ins through BrokerHTTP, so their shapes below are part of the plug-in
// interface. GUI thread only (plug-ins call them from their exports, which run
// on it); nothing here prints except the certificate warnings of
// transfer_security.h, and nothing throws.
#pragma once

namespace scriptlib {

inline constexpr int kHttpSlots = 4;

// Slot states that http_status reports.
inline constexpr int kHttpPending = 0;
inline constexpr int kHttpDone = 1;
inline constexpr int kHttpNoConnection = 2;  // proxy or host not resolved, or not connected
inline constexpr int kHttpFailed = -1;       // any other failure, or freed
inline constexpr int kHttpBadId = -2;

// The header line that sets the time limit of one transfer, in seconds.
inline constexpr const char* kHttpTimeoutLine = "@Timeout:";

// The four functions handed to broker plug-ins, in this order.
using HttpSendFunction = int (*)(const char* url, const char* data, const char* header);
using HttpStatusFunction = int (*)(int id);
using HttpResultFunction = int (*)(int id, char* buffer, int size);
using HttpFreeFunction = int (*)(int id);

// Sends a request and waits for its answer; returns its id 1..4, or 0 (null url,
// no free slot, no transfer handle). data null is a GET that reuses the slot and
// connection of the most recent request (the kept id) when there is one; data
// not null first ends the kept request. data "#METHOD body" sends METHOD with
// the body (no blank: no body); other non-empty data is the body of a POST. A
// body beginning with '{' gets "Content-Type: application/json" unless header
// mentions json. header: one header line, or several separated by CR/LF.
// A line "@Timeout: <seconds>" is not sent: it bounds this transfer, from the
// start of the connection to the last byte, to that many seconds (never
// longer than the settings allow); no header can be mistaken for it, as '@'
// is not allowed in a header name. The broker plug-ins bound their requests
// with it. data is only read. Certificates are checked as
// transfer_security.h says.
int http_send(const char* url, const char* data, const char* header);

// http_send(url, data, null).
int http_post(const char* url, const char* data);

// -2 for an id outside 1..4; the state when it is not done (0, 2 or -1); when
// done, the stored length (bytes received + 1), at least 1.
int http_status(int id);

// Copies min(bytes received, size - 1) bytes of the answer and a terminating
// zero into buffer, releases the answer and returns the stored length (bytes
// received + 1). size 0 copies nothing, keeps the answer and returns the stored
// length. 0 for a null buffer, a bad id, a state other than done, or no answer.
int http_result(int id, char* buffer, int size);

// Ends a request: releases its transfer handle and answer, state -1. id 0 means
// the kept id. Returns 1, or 0 for an id outside 1..4.
int http_free(int id);

// GET (data null) or POST, then the answer as a temporary text (temporary
// buffer slot 2 of the engine, valid until the next transfer), or 0 when the
// request failed or brought no answer. The request is freed.
const char* http_transfer(const char* url, const char* data);

// Proxy for the following requests: "host:port"; an empty host: none. Returns
// 1, or 0 when host is null or port < 0.
int http_proxy(const char* host, int port);

// The HTTP response code of the last request performed in a slot (kept after
// the slot is freed, until it is used again); 0 when none. Callers that store
// an answer (downloads) refuse codes outside 200..299.
int httpResponseCode(int id);
// The response code of the most recent request of any slot (http_transfer frees
// its slot before returning).
int lastHttpResponseCode();

// Frees every slot (end of the program, tests).
void freeAllHttpRequests();

}  // namespace scriptlib
