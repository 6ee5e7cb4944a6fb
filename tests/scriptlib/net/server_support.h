// Local servers for the transfer tests: starts the Python test servers beside
// this file on 127.0.0.1, waits (bounded) for the port they report, and makes
// self-signed certificates with openssl. A missing tool makes the test fail
// with a message that names it; nothing is skipped.
#pragma once
#include <string>
#include <vector>

namespace nettest {

// The interpreter with the Debian packages the servers need (pyftpdlib).
inline constexpr const char* kPython = "/usr/bin/python3";

// A fresh, empty folder for one test binary under the build folder.
std::string scratchFolder(const std::string& name);

// A server process; killed when the object goes.
class LocalServer {
 public:
  LocalServer() = default;
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Starts python3 with the script (an absolute path, or a name in this test
  // source folder) and the arguments; the script's first argument is the port
  // file it writes. Returns an empty text on success, else what went wrong.
  std::string start(const std::string& script, const std::vector<std::string>& arguments,
                    const std::string& folder);
  void stop();
  int port() const { return port_; }
  std::string url(const std::string& scheme, const std::string& path) const;

 private:
  int pid_ = -1;
  int port_ = 0;
};

// Makes a self-signed certificate and key for the given subjectAltName (for
// example "IP:127.0.0.1,DNS:localhost"); empty on success, else the failure.
std::string makeCertificate(const std::string& certFile, const std::string& keyFile,
                            const std::string& altNames);

// True when python3 can import the module.
bool pythonHasModule(const std::string& module);

// The whole content of a file ("" when missing).
std::string readFile(const std::string& name);
void writeFile(const std::string& name, const std::string& content);

}  // namespace nettest
