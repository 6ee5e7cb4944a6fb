// The script function dataDownload: a CSV file from the Quandl or Google web
// services, stored in the history folder. GUI thread only.
#pragma once

namespace scriptlib {

// dataDownload mode bits.
inline constexpr int kDownloadLatestRow = 0x1;           // only the latest row, into "<code>1.csv"
inline constexpr int kDownloadGoogle = 0x4000;           // Google historical prices
inline constexpr int kDownloadQuandlDatasets = 0x2000;   // Quandl datasets
inline constexpr int kDownloadQuandlTables = 0x20000;    // Quandl datatables

// Downloads the code's CSV file ("DATASET/CODE" or "TABLE:TICKER"; '/' becomes
// '-' and ':' '_' in the file name, "<code>.csv" in the history folder). With a
// period (minutes), a file younger than that is kept and nothing is fetched.
// The file is replaced only by a 2xx answer with a body. Returns the records
// read (lines minus the header), 0 when nothing was downloaded.
int dataDownload(const char* code, int mode, int period);

// Forgets that the "Connecting to Quandl.." line was printed (tests).
void resetQuandlConnection();

}  // namespace scriptlib
