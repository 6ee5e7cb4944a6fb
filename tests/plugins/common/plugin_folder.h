// A program folder for runs of the program with a broker plug-in: the built
// plug-in copied into Plugin/, the account list and the asset list written
// with their headers and the test's rows, a certificate for a fake service
// that the program trusts, and the last run's output searched. Shared by
// the tests that run the program with a plug-in; a test that makes the
// certificate links nettest_support.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/program_folder.h"
#include "tests/scriptlib/net/server_support.h"

namespace plugin_test {

class PluginFolder : public tavro_test::ProgramFolder {
 public:
  explicit PluginFolder(const std::string& prefix) : ProgramFolder(prefix) {}

  // Copies the built plug-in `library` into Plugin/ as <name>.so.
  void installPlugin(const std::string& library, const std::string& name) {
    std::filesystem::create_directories(app_ / "Plugin");
    std::filesystem::copy_file(library, app_ / "Plugin" / (name + ".so"));
  }
  // Writes "History/Accounts.csv": the header, then the rows (each ending in
  // "\n"). Returns its path.
  std::filesystem::path writeAccounts(const std::string& rows) {
    const std::filesystem::path path = app_ / "History" / "Accounts.csv";
    std::ofstream(path) << "Name,Server,AccountId,User,Pass,Assets,CCY,Real,NFA,Plugin\n" << rows;
    return path;
  }
  // Writes "History/AssetsFix.csv": the header, then the rows.
  void writeAssets(const std::string& rows) {
    std::ofstream(app_ / "History" / "AssetsFix.csv")
        << "Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,Commission,Symbol\n"
        << rows;
  }
  // Makes a certificate for 127.0.0.1 (certFile(), keyFile()) that the
  // program trusts through "HttpsCAFile"; "" when made, else what went wrong.
  std::string trustNewCertificate() {
    const std::string failure = nettest::makeCertificate(certFile(), keyFile(), "IP:127.0.0.1");
    if (failure.empty()) std::ofstream(app_ / "Tavro.ini") << "HttpsCAFile = " << certFile() << "\n";
    return failure;
  }
  std::string certFile() const { return (root_ / "cert.pem").string(); }
  std::string keyFile() const { return (root_ / "key.pem").string(); }

  // Whether the last run's output holds the text.
  bool shows(const std::string& text) const { return output_.find(text) != std::string::npos; }
};

}  // namespace plugin_test
