// Parsing of the account list. Pure text work: reading the file and filling the
// main window's selector happen in the main window (main_window.cpp).
#include "ui/account_list.h"

#include <cstdio>
#include <cstring>

#include "engine/assets/asset_list_file.h"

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
// never borrows fields from the next one.
int scanRow(const std::string& line, AccountRecord* r) {
  *r = AccountRecord();
  return std::sscanf(line.c_str(),
                     "%39[^,],%39[^,],%39[^,],%511[^,],%511[^,],%39[^,],%39[^,],%d,%d,"
                     "%39[^,\r\n],%39[^,\r\n]",
                     r->name, r->broker, r->accountId, r->user, r->password, r->assetList,
                     r->currency, &r->mode, &r->nfa, r->plugin, r->priceSource);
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

}  // namespace ui
