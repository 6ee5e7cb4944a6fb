// The price server of the download tests (price_test_server.py) on
// 127.0.0.1: the replies it gives are files in its folder, and every request
// it received is a line of its request log. One server serves a whole test
// binary; reset() forgets the requests and replies between tests.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tests/scriptlib/net/server_support.h"

namespace data_test {

class PriceServer {
 public:
  // Empty on success, else what went wrong.
  std::string start(const std::string& name) {
    folder_ = nettest::scratchFolder(name);
    return server_.start(std::string(TAVRO_TEST_SRC_DIR) + "/price_test_server.py", {folder_},
                         folder_);
  }
  void stop() { server_.stop(); }
  // "http://127.0.0.1:<port>", the base address the settings point to.
  std::string address() const { return server_.url("http", ""); }

  void reset() {
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("reply", 0) == 0 || name == "requests.log") std::filesystem::remove(entry.path());
    }
  }
  // The reply to every request without a reply of its own (n = 0), or to the
  // n-th request.
  void reply(const std::string& body, int status = 200, int n = 0) {
    const std::string base = folder_ + "/reply" + (n ? std::to_string(n) : "");
    nettest::writeFile(base + ".txt", body);
    nettest::writeFile(base + ".status", std::to_string(status));
  }
  // The requests received, each "GET <path and query>".
  std::vector<std::string> requests() const {
    std::vector<std::string> lines;
    std::string text = nettest::readFile(folder_ + "/requests.log");
    for (size_t from = 0; from < text.size();) {
      size_t end = text.find('\n', from);
      lines.push_back(text.substr(from, end - from));
      if (end == std::string::npos) break;
      from = end + 1;
    }
    return lines;
  }

 private:
  nettest::LocalServer server_;
  std::string folder_;
};

}  // namespace data_test
