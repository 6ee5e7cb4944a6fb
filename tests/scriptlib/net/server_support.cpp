// Starting and stopping the local test servers, and test certificates.
#include "server_support.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process.h"

namespace nettest {

namespace fs = std::filesystem;

std::string scratchFolder(const std::string& name) {
  fs::path dir = fs::path(TAVRO_TEST_BIN_DIR) / (name + "_scratch");
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  return dir.string();
}

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& name, const std::string& content) {
  std::ofstream out(name, std::ios::binary);
  out << content;
}

LocalServer::~LocalServer() { stop(); }

void LocalServer::stop() {
  if (pid_ > 0) {
    platform::killProcess(pid_);
    platform::waitProcess(pid_, 5000);
  }
  pid_ = -1;
}

std::string LocalServer::start(const std::string& script, const std::vector<std::string>& arguments,
                               const std::string& folder) {
  if (!fs::exists(kPython)) return std::string(kPython) + " is missing";
  const bool absolute = !script.empty() && script[0] == '/';
  std::string portFile = folder + "/" + fs::path(script).filename().string() + ".port";
  fs::remove(portFile);
  std::string path = absolute ? script : std::string(TAVRO_TEST_SRC_DIR) + "/" + script;
  std::vector<std::string> args = {kPython, path, portFile};
  args.insert(args.end(), arguments.begin(), arguments.end());
  pid_ = platform::startProcess(args, folder);
  if (pid_ <= 0) return "cannot start " + script;
  // Bounded wait for the port: 20 s in steps of 20 ms.
  for (int i = 0; i < 1000; ++i) {
    std::string text = readFile(portFile);
    if (!text.empty()) {
      port_ = std::stoi(text);
      return std::string();
    }
    if (!platform::processRunning(pid_)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop();
  return script + " did not report its port";
}

std::string LocalServer::url(const std::string& scheme, const std::string& path) const {
  return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::string makeCertificate(const std::string& certFile, const std::string& keyFile,
                            const std::string& altNames) {
  std::vector<std::string> args = {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                   "-keyout", keyFile, "-out", certFile, "-days", "2",
                                   "-subj", "/CN=tavro-test", "-addext",
                                   "subjectAltName=" + altNames};
  int pid = platform::startProcess(args, "", true);
  if (pid <= 0) return "openssl is missing";
  int status = -1;
  if (!platform::waitProcess(pid, 60000, &status)) {
    platform::killProcess(pid);
    return "openssl did not finish";
  }
  if (status != 0 || !fs::exists(certFile)) return "openssl failed to make " + certFile;
  return std::string();
}

bool pythonHasModule(const std::string& module) {
  int pid = platform::startProcess({kPython, "-c", "import " + module}, "", true);
  int status = -1;
  return pid > 0 && platform::waitProcess(pid, 30000, &status) && status == 0;
}

}  // namespace nettest
