// CsvToHistory: converts a CSV file of bars into price history files, one
// per year, that Test and Train load like the bundled history.
// The CSV file lies in History/; its first line is a header, then one bar a
// line, oldest first:
//   Time,Open,High,Low,Close,Spread,Volume
//   2023-12-29 00:01,1.06829,1.06833,1.06828,1.06832,0.00017,26
// Time is the end of the bar in UTC; Spread (ask minus bid) and Volume may be
// 0. Prices are asks. The output is History/<Asset>_<year>.t6, replacing a
// file of that name.
// For a file of your own, copy this script to another name (builds refresh
// the bundled scripts) and edit the two names below; the asset name is the
// one of the asset list (History/AssetsFix.csv) without its '/' (EURUSD for
// EUR/USD). The bundled Sample.csv holds synthetic bars and goes to the asset
// "SAMPLE", so it never replaces real or bundled history.
// Run: Tavro -run CsvToHistory

#define CSV_FILE "Sample.csv"
#define ASSET "SAMPLE"

// Data set fields of a history record: the time, then high, low, open,
// close, spread and volume; the format reads the CSV columns into them.
#define BARS 1
#define CSV_FORMAT "+%Y-%m-%d %H:%M,f3,f1,f2,f4,f5,f6"

function main()
{
  NumYears = -1;           // the conversion needs no price history
  int rows = dataParse(BARS, CSV_FORMAT, CSV_FILE);
  if(rows <= 0) {
    printf("\nNo bars read from History/%s", CSV_FILE);
    return;
  }
  // The rows are newest first: each year is one block of rows.
  int first = 0;
  while(first < rows) {
    int year = ymd(dataVar(BARS, first, 0))/10000;
    int last = first;
    while(last+1 < rows && ymd(dataVar(BARS, last+1, 0))/10000 == year) last++;
    string name = strf("%s_%d.t6", ASSET, year);
    dataSave(BARS, name, first, last-first+1);
    printf("\n%s: %d bars", name, last-first+1);
    first = last+1;
  }
}

function run() {}
