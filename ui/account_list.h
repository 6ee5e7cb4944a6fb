// The account list "History\Accounts.csv": the broker accounts the user may
// trade on, read into a map keyed by account name. The program never writes
// the file. User names and passwords of the list are handed to the broker login
// only; they are never printed or logged.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ui {

// One row of the account list; zero-filled before a row is read. A text longer
// than its field does not fit and makes the row incomplete.
struct AccountRecord {
  int mode = 0;               // column 8: bit 0 real account, bit 1 second account flag
  int nfa = 0;                // column 9: NFA value: 1 or >2 NFA mode, bit 1 clears TradeMode
  char name[40] = {};         // column 1: selector entry and map key
  char broker[40] = {};       // column 2: broker or server name, kept for the broker code
  char accountId[40] = {};    // column 3: broker account identifier, "0" = none
  char currency[40] = {};     // column 7: account currency, copied to the main window
  char user[512] = {};        // column 4: login user, "0" = keep the typed one
  char password[512] = {};    // column 5: login password, "0" = keep the typed one
  char assetList[40] = {};    // column 6: asset list name, empty = "AssetsFix"
  char plugin[40] = {};       // column 10: plug-in file name
  char priceSource[40] = {};  // column 11: price source, kept for the broker code
};

// The file name as the system names it, and as it is opened.
inline constexpr const char* kAccountListFile = "History\\Accounts.csv";

struct AccountListResult {
  std::map<std::string, AccountRecord> accounts;  // by name; a later row replaces an earlier one
  std::vector<std::string> names;                 // selector entries in file order, repeats kept
  bool wrongFormat = false;                       // a row with 2 to 8 fields stopped the reading
};

// Parses the whole file text: the header line is skipped, every further line is
// one account. A text holding ";" is in the local form and is converted first
// ("," -> ".", then ";" -> ","). Lines with fewer than 2 fields are skipped; a
// line with 2 to 8 fields stops the reading with wrongFormat set, the rows
// before it stay.
AccountListResult parseAccountList(std::string text);

}  // namespace ui
