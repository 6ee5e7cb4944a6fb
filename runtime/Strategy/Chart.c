// Chart: shows the bars of one price history file. Tavro runs it when a
// history file is named on the command line instead of a script:
//   Tavro EURUSD_2024.t6        (also History/EURUSD_2024.t6, .t1 ticks)
// It loads the file's year of the asset, prints how many bars it holds, their
// first and last date and the lowest and highest price, and shows them as
// candles: the chart image Log/Chart.png, and the chart window when
// there is a display (the window stays open until it is closed).
// The asset is the one of the asset list (History/AssetsFix.csv) whose name
// without its '/' begins the file name (EURUSD for EUR/USD); a file of
// another asset is shown with default asset values. Hourly bars for files of
// intraday data, daily bars for files of daily data.

string AssetName = "";
string FileName = "";
int Year = 0;
int Count = 0;
var Lowest = 0, Highest = 0;
var FirstTime = 0, LastTime = 0;

// The asset list entry whose name without '/' equals the asset part of the
// file name, or the file's own name when the list has none.
string listedAsset(string fileAsset)
{
  static char found[64];
  strcpy(found, fileAsset);
  string list = file_content("History/AssetsFix.csv");
  if(!list) return found;
  char name[64];
  string line = list;
  while(line && *line) {
    int n = 0;
    while(line[n] && line[n] != ',' && line[n] != '\n' && n < 63) n++;
    int k = 0, i;
    for(i = 0; i < n; i++)
      if(line[i] != '/') name[k++] = line[i];
    name[k] = 0;
    if(strcmp(name, fileAsset) == 0) {
      for(i = 0; i < n; i++) found[i] = line[i];
      found[n] = 0;
      return found;
    }
    line = strchr(line, '\n');
    if(line) line++;
  }
  return found;
}

// Splits "Folder/EURUSD_2024.t6" into the asset "EURUSD", the year 2024 and
// the extension ".t6"; false when the text names no history file.
int readFileName(string text)
{
  if(!text || !*text) return 0;
  string name = strrchr(text, '/');
  if(!name) name = strrchr(text, '\\');
  if(name) name++; else name = text;
  FileName = name;
  string dot = strchr(name, '.');
  if(!dot) return 0;
  static char asset[64];
  int n = strlen(name) - strlen(dot);
  if(n < 1 || n > 63) return 0;
  strcpy(asset, name);
  asset[n] = 0;
  Year = 0;
  string bar = strrchr(asset, '_');
  if(bar && strlen(bar) == 5) {
    Year = atoi(bar + 1);
    *bar = 0;
  }
  AssetName = listedAsset(asset);
  if(strcmp(dot, ".t6") != 0) strcpy(HistorySuffix, dot);  // ticks or contract chains
  return 1;
}

function run()
{
  if(RunState & RUN_SETUP) {
    if(!readFileName(CommandText)) {
      quit("Chart: name a history file, such as Tavro EURUSD_2024.t6");
      return;
    }
    if(Year) {
      StartDate = Year;
      EndDate = Year;
    } else {
      StartDate = 2000;                       // a file of all years: the first
      EndDate = 2031;                         // missing year finds it
    }
    int bytes = file_length(strf("History/%s", FileName));
    BarPeriod = 60;
    if(bytes > 0 && bytes < 4000*32) BarPeriod = 1440;     // at most 4000 records: daily data
    LookBack = 0;
    set(MODE_SHOW_CHART);
    asset(AssetName);
  }
  if(RunState & RUN_LOOK_BACK) return;
  Count++;
  if(Count == 1) {
    Lowest = priceLow(0);
    Highest = priceHigh(0);
    FirstTime = wdate(0);
  }
  Lowest = min(Lowest, priceLow(0));
  Highest = max(Highest, priceHigh(0));
  LastTime = wdate(0);
}

function cleanup()
{
  if(Count == 0) return;
  printf("\n%s: %d bars of %d minutes, %s to %s, low %.5f high %.5f", AssetName, Count,
         (int)BarPeriod, strdate("%Y-%m-%d %H:%M", FirstTime), strdate("%Y-%m-%d %H:%M", LastTime),
         Lowest, Highest);
}
