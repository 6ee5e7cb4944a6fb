// Parsing of the account list, and the warning about a list that others can
// read. Reading the file and filling the main window's selector happen in
// the main window (main_window.cpp).
#include "ui/account_list.h"

#include <cstdio>
#include <cstring>

#include "engine/assets/asset_list_file.h"
#include "platform/file_status.h"
#include "ui/main_window.h"

namespace ui {

namespace {

using engine::trimField;

// Copies a trimmed text back into a record field (it is never longer).
template <size_t N>
void trimInPlace(char (&field)[N]) {
  std::string t = trimField(field);
  std::snprintf(field, N, "%s", t.c_str());
}

// Scans one line (without its line end) into a zero-filled record; returns the
// number of fields converted. Each line is scanned on its own, so a short line
// never borrows fields from the next one. A text longer than its field ends
// the row there: a cut field is no field. The scan itself stops at a cut
// field of the first nine (no "," follows it); a cut plug-in or price-source
// field is found by what follows it, and it and the fields after it are
// emptied.
int scanRow(const std::string& line, AccountRecord* r) {
  *r = AccountRecord();
  int pluginEnd = -1, sourceEnd = -1;
  int fields = std::sscanf(line.c_str(),
                           "%39[^,],%39[^,],%39[^,],%511[^,],%511[^,],%39[^,],%39[^,],%d,%d,"
                           "%39[^,\r\n]%n,%39[^,\r\n]%n",
                           r->name, r->broker, r->accountId, r->user, r->password, r->assetList,
                           r->currency, &r->mode, &r->nfa, r->plugin, &pluginEnd, r->priceSource, &sourceEnd);
  auto cut = [&](int end) { return end >= 0 && static_cast<size_t>(end) < line.size() && line[end] != ','; };
  if (fields >= 10 && cut(pluginEnd)) {
    r->plugin[0] = r->priceSource[0] = '\0';
    return 9;
  }
  if (fields >= 11 && cut(sourceEnd)) {
    r->priceSource[0] = '\0';
    return 10;
  }
  return fields;
}

}  // namespace

AccountListResult parseAccountList(std::string text) {
  AccountListResult result;
  if (text.find(';') != std::string::npos) {
    for (char& c : text)
      if (c == ',') c = '.';
    for (char& c : text)
      if (c == ';') c = ',';
  }
  size_t pos = text.find('\n');  // the header line is skipped
  while (pos != std::string::npos && pos < text.size()) {
    size_t start = pos + 1;
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    pos = end;
    if (!line.empty() && line.back() == '\r') line.pop_back();

    AccountRecord record;
    int fields = scanRow(line, &record);
    if (fields < 2) continue;
    if (fields < 9) {
      result.wrongFormat = true;
      break;
    }
    trimInPlace(record.name);
    trimInPlace(record.broker);
    trimInPlace(record.accountId);
    trimInPlace(record.plugin);
    trimInPlace(record.priceSource);
    result.names.push_back(record.name);
    result.accounts[record.name] = record;
  }
  return result;
}

void MainWindow::warnIfAccountListShared(const std::string& fileName) {
  if (accountListWarned_ || !platform::readableByOthers(fileName)) return;
  accountListWarned_ = true;
  print("\n" + fileName + " may hold passwords and other users can read it - chmod 600 " + fileName);
}

}  // namespace ui
