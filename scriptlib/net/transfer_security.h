// Certificate checks and time limits shared by the HTTP and FTP transfers.
// TLS peers are always checked against the system's certificate store, plus an
// extra CA file when the settings name one; checks are off only when a setting
// says so explicitly, and then every TLS transfer prints a warning. Owns the
// libcurl global initialisation. The settings are read and changed on the GUI
// thread; transfers copy what they need into their handle before they start,
// so worker threads never read this state.
#pragma once
#include <string>

typedef void CURL;

namespace scriptlib {

struct TransferSecurity {
  // Extra CA file (PEM) trusted beside the system store; empty: none.
  std::string caFile;
  // false only when the user switched certificate checks off.
  bool checkCertificates = true;
  // A connection that is not made within this time fails; 0: libcurl's default.
  int connectTimeoutMs = 30000;
  // A transfer that moves fewer than lowSpeedBytes a second, averaged over
  // this long, fails (a stalled or trickling server); 0: never.
  int stallTimeoutMs = 60000;
  int lowSpeedBytes = 100;
  // An HTTP request that has not ended after this long fails; 0: never. FTP
  // transfers run beside the script, which stops them with ftp_stop.
  int totalTimeoutMs = 300000;
};

// Settings file key of totalTimeoutMs, in seconds.
inline constexpr const char* kTransferTimeoutKey = "TransferTimeout";

// The URL schemes a transfer may use, also after a redirect.
inline constexpr const char* kTransferSchemes = "http,https,ftp,ftps";

// Settings file keys: "HttpsCAFile" names the extra CA file, "HttpsCheck" 0
// switches the checks off.
inline constexpr const char* kCaFileKey = "HttpsCAFile";
inline constexpr const char* kCertificateCheckKey = "HttpsCheck";

// The settings in force. Read from the settings file on first use unless
// setTransferSecurity was called before.
const TransferSecurity& transferSecurity();
void setTransferSecurity(const TransferSecurity& settings);
// Reads the keys from the settings file ("#TavroFix.ini", else "Tavro.ini"):
// the two certificate keys only from a line of their own.
void loadTransferSecurity();

// Loads and initialises libcurl once for the process (thread-safe); false
// when it failed.
bool initCurl();

// Applies signal handling, the allowed schemes, time limits (the overall one
// when wholeLimit) and the certificate settings to a handle for url
// (curl_easy_reset clears them, so every request calls this). With the
// checks off and usesTls, prints "Warning: certificate check off for <host>".
// False when the extra CA file cannot be read (reported once per file name);
// the request must then not be made.
bool applyTransferSecurity(CURL* handle, const char* url, bool usesTls, bool wholeLimit = true);

// The host part of a URL (no user, password, port or path), for messages.
std::string urlHost(const char* url);

// True when the URL's scheme uses TLS from the start ("https://", "ftps://").
bool isTlsUrl(const char* url);

}  // namespace scriptlib
