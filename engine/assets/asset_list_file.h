// The asset list file: a CSV file in the history folder ("AssetsFix.csv" by
// default) with one asset a line and its cost parameters, read into the asset
// map and the asset name list; and the current map written back as
// "Log\Assets.csv". GUI thread only.
#pragma once
#include <string>

namespace engine {

// loadAssetList flags.
constexpr int kListClear = 0x1000;        // clear the asset map and end
constexpr int kListOnce = 0x200;          // load only when no list is loaded yet
constexpr int kListFillBox = 0x400;       // also rebuild the asset choice box
constexpr int kListReloadMark = 0x80;     // copied into AssetFlags of every listed asset
constexpr int kListSelectFirst = 0x40000; // select the first entry when the selection is not listed

// Reads the list (null: the main window's default list) into the asset map.
// Line 1 is a header; every further line is "Name,Price,Spread,RollLong,
// RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,Commission,Symbol" and
// up to 8 extra columns; a file holding ';' is in the decimal-comma form. A
// line of 2 to 10 fields ends the load with "Error 064: <list> wrong format".
void loadAssetList(const char* listName, int flags);

// Writes every priced asset of the map to "Log\Assets.csv" (decimal-comma
// form with the "Comma" setting). Nothing when the map is empty or the file
// can't be created.
void writeAssetsCsv();

// A field of a CSV list (the asset list, the account list): blanks and tabs
// trimmed on both sides, then one pair of enclosing double quotes removed.
std::string trimField(const std::string& text);

}  // namespace engine
