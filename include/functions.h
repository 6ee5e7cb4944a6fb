// Prototypes of every function that the engine registers for scripts, in the
// order of its registrations, and of the C run-time functions that every
// script may call without registration.
//
// Overloads: the compiler enters the first prototype of a name under the name
// itself and each further one under the name, "@" and the number of overload
// keys stored so far (a form whose parameter types contain a number type or a
// text pointer stores two keys, its types and their class; any other form
// one). The engine registers each further form under exactly that number, so
// the forms of a name keep the order written here; a new form goes last, and
// its registration takes the number the compiler gives it.
//
// Parameter names never spell a GlobalState field or a flag: those are macros
// (state.h, flags.h), read after this file.

// ---------------------------------------------------------------------------
// Messages, windows, input and the program

int print(int channel, string format, ...);  // prints a formatted text to a channel: 1 the message list and the log, 2 the log as well, 3 diag.txt, 4 the report, 10/11 the script's CSV file, 16 the window title, 17 the status text, 18 the panel title
int msg(string format, ...);  // shows a Yes/No box and returns 1 for Yes; a text beginning with "#" goes to the modeless alert box instead
int window(string title);  // the foreground window whose title contains the text (0 when none); it becomes the target of `keys`
void keys(string format, ...);  // types a formatted key text into the target window; "[enter]", "[Ctrl-]s" and the like are keys
int mouse(int* x, int* y, int hwnd);  // the pointer position (relative to the window when one is given) in x and y; result bits 1 left, 2 right, 4 middle button down
int hit(int key);  // whether the key that types the character is down now
int progress(int percent, int seconds);  // draws the progress bar of a script without bars and pumps the window; 0 once Stop was pressed
int slider(int number, int pos, int lo, int hi, string label, string tooltip);  // sets up slider 1-3 (0: the bar period) in the set-up call and returns its value
void sound(string file);  // plays a sound file unless the settings mute it
int login(int mode);  // 1 logs in to the selected broker, 2 logs out, 4 logs out and in again; returns 1 while logged in
int exec(string program, string options, int mode);  // starts a program without a shell; with a non-zero mode it waits and returns the exit status, else the process id; -1 when it can't start
void quit(string text);  // ends the run after this bar, printing the text (may be null)
int memory(int mode);  // 1 bytes allocated so far, 2 blocks in use, other: memory taken since the run started, in bytes
int wait(int ms);  // pumps the window for ms milliseconds (0: once); 0 when Stop was pressed, else 1
var timer();  // milliseconds since the previous call
int lock();  // takes the lock that Tavro processes share for files and messages (nesting allowed)
int unlock();  // releases the lock of `lock`
var version();  // the program's version number

// The flag words: `is` tests the run state, `mode` the mode flags, `set` and
// `reset` change the mode flags (flags.h has the bits). Their second
// registrations are the same functions and need no prototype.
int is(int flags);  // tests bits of the run state (RUN_... of flags.h): non-zero when any is set
void set(int flags);  // sets mode flags (MODE_... of flags.h)
void reset(int flags);  // clears mode flags
int mode(int flags);  // tests mode flags: non-zero when any is set

var xtest(var x);  // test function of the script linkage: x + 7
int ytest();  // test function of the script linkage: 0
int checkLookBack(int bars);  // asks for that many bars of LookBack, as an indicator does; raises LookBack in the set-up call

// ---------------------------------------------------------------------------
// Plots

void plot(string name, var value, int type, int colour);  // plots a value of the current bar under a name: type 0 a line on the current panel (the prices until a plot opens a new one), 1 a line on a new panel below, 2 bars, 3 bars on a new panel; colour 0xRRGGBB
void plotBar(string name, int slot, var label, var value, int type, int colour);  // adds a value to bar slot of a bar chart ("_s.png"), labelled with label
void plotGraph(string name, var x, var y, int type, int colour);  // adds one point (bar offset x, value y) of a drawn graph on the chart
PlotElement* plotData(string name);  // the plotted values of a name, to read them back
int color(var percent, int c1, int c2, int c3, int c4);  // a colour between c1 and c4 (0xRRGGBB) by percent 0..100
int colorScale(int colour, var percent);  // the colour made darker or brighter by percent

// ---------------------------------------------------------------------------
// Prices

var price(int offset);  // mean price of the bar offset bars back (0 = the current bar)
var priceOpen(int offset);  // open price of the bar offset bars back
var priceClose(int offset);  // close price of the bar offset bars back
var priceHigh(int offset);  // high price of the bar offset bars back
var priceLow(int offset);  // low price of the bar offset bars back
int priceSet(int offset, var open, var high, var low, var close);  // replaces the prices of a bar (values of 0 are kept)
int priceQuote(var time, var quote);  // hands the current asset a price quote (OLE date, price) for a script that makes its own bars
var marketVal(int offset);  // the history's value column (usually the spread) of the bar offset bars back
var marketVol(int offset);  // the history's volume of the bar offset bars back

// ---------------------------------------------------------------------------
// Trades. The entries take up to 8 further values (entry, stop, take-profit,
// trail, trail slope, trail lock, trail step, a last TMF parameter); the
// second form takes a trade management function instead of the lots.

TradeRecord* enterLong(int lots, ...);  // opens a long trade: lots 0 takes the `Lots` setting; optional entry, stop, take-profit and trail values replace the settings of the same name; closes open short trades of the asset first (ExitType "Reverse"); 0 when no trade was made
TradeRecord* enterLong(function tmf, ...);  // the same with a trade management function, which receives the further values as its parameters
TradeRecord* enterShort(int lots, ...);  // opens a short trade, as `enterLong` does long ones; closes open long trades of the asset first
TradeRecord* enterShort(function tmf, ...);  // the same with a trade management function
int exitLong(string name, var limit, int lots);  // closes the long trades of the current algorithm ("" or "*": of the current asset); limit 0 at the market; lots 0 all lots
int exitShort(string name, var limit, int lots);  // closes the short trades, as `exitLong` does long ones
int exitTrade(TradeRecord* trade, var limit, int lots);  // closes one trade (null: the current trade of a trade loop)
int cancelTrade(int id);  // removes a trade by its id without an exit order (ExitType "Cancelled")
int forTrade(int mode);  // trade loop: 0 selects the first open trade, 1 the next, each becoming `CurrentTrade`; 0 at the end. Add 2 for all trades of the run, 4 for those of the current asset and algorithm only; 64 ends a loop early
TradeRecord* findTrade(string name);  // the first open trade that matches the name, or 0

// ---------------------------------------------------------------------------
// Option and future contracts

ContractEntry* contract(int type, int days, var strike);  // selects the contract of the chain with the type (1 call, 2 put, 0x20 future), the days to expiry and the strike nearest to those; 0 when none
void contract(ContractEntry* entry);  // makes a contract the current one (null: none)
ContractEntry* contract(TradeRecord* trade);  // selects the contract of a contract trade
ContractEntry* contract(int n);  // selects contract n of the chain
int contractUpdate(string name, int handle, int kind);  // loads the contract chain of an underlying (from a ".t8" file or the broker); returns the number of contracts
var contractDays(ContractEntry* entry);  // days until the contract expires (null: the current contract)
var contractDays(TradeRecord* trade);  // days until the trade's contract expires
var contractDays(int expiry);  // days until an expiry date YYYYMMDD
var contractPrice(ContractEntry* entry);  // price of a contract
var contractPrice(TradeRecord* trade);  // price of a trade's contract, updating the trade
int contractPosition(ContractEntry* entry);  // position of a contract at the broker (0 outside live trading)
int contractPosition(TradeRecord* trade);  // position of a trade's contract: at the broker live, else its lots (negative for short)
int contractCheck(TradeRecord* trade, int how);  // checks a contract trade's position at the broker
int contractExercise(TradeRecord* trade, var at);  // exercises an option trade

// ---------------------------------------------------------------------------
// Algorithms, assets and the broker

int algo(string name);  // sets the current algorithm name (a component is asset plus algorithm); 0 for an empty name
int asset(string name);  // selects an asset of the asset list and loads its prices; 0 when it can't
int assetType(string name);  // 1 for a currency pair, 2 for a name ending in two digits, else 0
void assetAdd(string name, var askPrice, var spread, var rollLong, var rollShort, var pip, var pipCost,
              var marginCost, var leverage, var lotAmount, var commission, string symbol);  // adds an asset to the list, or changes the values of one (values of 0 are kept)
int assetList(string name);  // loads another asset list ("History/<name>.csv"); returns the number of assets
void assetHistory(string name, int how);  // downloads price history of an asset from the broker or a web source into `History/`
int brokerAsset(string symbol, var* ask, var* spread, var* volume);  // asks the broker for a symbol's price, spread and volume; 0 when it can't
var brokerCommand(int command, void* parameter);  // sends a command with a number or text to the broker plug-in and returns its answer

// ---------------------------------------------------------------------------
// The control panel

int panel(int rows, int columns, int colour, int width);  // opens an empty control panel of rows x columns cells of width pixels (width 0 closes it)
int panel(string file, int colour, int width);  // opens a control panel from a CSV file
int panelSet(int row, int column, string text, int colour, int style, int type);  // sets a panel cell's text, colour and style; row -1 labels the Result button, -2 an Action entry
string panelGet(int row, int column);  // the text of a panel cell
int panelSave(string file);  // saves the panel's cells (default `Data/<script>_<asset>.pan`); 0 when it can't
int panelLoad(string file);  // loads saved cells into the panel; 0 when it can't

// ---------------------------------------------------------------------------
// Dates and times. n is a bar offset; zone a time zone.

int year(int n);  // year of the bar n bars back (n is a bar offset, 0 the current bar; all times UTC)
int month(int n);  // month 1-12
int week(int n);  // week of the year 0-53
int day(int n);  // day of the month 1-31
int dom(int n);  // number of days of the month
int tdm(int n);  // trading day of the month: the days that tom counts, up to the bar's day (1 = the first); a Sunday-evening bar counts as the Monday after it, except on a Sunday that ends its month (it stays in its month); tdm(0) == tom(0) from the month's last trading day on
int tom(int n);  // number of trading days of the month: Monday to Friday without 25 and 26 December, from the month's first bar
int dow(int n);  // day of the week: 1 Monday .. 7 Sunday
int ldow(int zone, int n);  // day of the week in a time zone (zone: whole hours from UTC, -12..12 with daylight saving by region, 13..23 for zone-24 without)
int hour(int n);  // hour 0-23
int lhour(int zone, int n);  // hour in a time zone, with daylight saving
int minute(int n);  // minute 0-59
var second(int n);  // second with its fraction
var second(var date);  // second of an OLE date
int dst(int zone, int n);  // 1 when daylight saving time is in force in the zone
int workday(int n);  // 1 on a business day: inside the trading week `StartWeek`..`EndWeek`, not 1 January or 25 December
int minutesAgo(int n);  // minutes from bar n to the current bar
var minutesWithin(int n);  // minutes by which the last price of bar n came after the bar's time
int timeOffset(int zone, int days, int hh, int mm);  // bar offset of the bar at hh:mm local time, days back
int market(int zone, int n);  // 1 when bar n lies within the market hours (`StartMarket`..`EndMarket`) of the zone
int market(int zone);  // the same for the current bar
int date();  // date of the current bar as YYYYMMDD
int date(int n);  // date as YYYYMMDD
int tod();  // time of day of the current bar as hhmm
int tod(int n);  // time of day as hhmm
int ltod(int zone, int n);  // local time of day hhmm in a zone
int ltod(int zone);  // the same for the current bar
int tow();  // time of week: weekday (1 Monday) * 10000 + hhmm
int tow(int n);  // time of week of bar n
int ltow(int zone, int n);  // local time of week in a zone
int ltow(int zone);  // the same for the current bar
var wdate();  // time of the current bar's end as an OLE date (days since 1899-12-30, UTC)
var wdate(int n);  // end time of the bar n bars back as an OLE date
var wdateBar(int bar);  // time of bar number bar (counted from the first bar of the run)
var wdatef(string format, string text);  // OLE date from a text read with a date format ("%Y-%m-%d %H:%M"; "%t" Unix seconds)
int frame(int offset);  // 1 when the bar offset bars back ends a time frame (`TimeFrame`)
int frameSync(int n);  // a time frame of n bars aligned to whole hours or days, for `TimeFrame`

// ---------------------------------------------------------------------------
// Trade status, variables, texts and files

int loadStatus(string name);  // reads the open trades and settings of a trade status file
int saveStatus(string name);  // writes the open trades and settings to a trade status file
var getvar(string file, string name);  // reads a number stored under a name in a variable file (0 when missing)
void putvar(string file, string name, var value);  // stores a number under a name in a variable file
var strvar(string text, string key, var def);  // the number after a key in a text ("key = 1.5"); def when missing
string strtext(string text, string key, string def);  // the text after a key in a text; def when missing
string strdate(string format, int n);  // the time of bar n formatted ("%Y-%m-%d %H:%M")
string strdate(string format, var date);  // an OLE date formatted
string strf(string format, ...);  // a formatted text (at most 1023 characters, valid for the next 19 text calls)
string strx(string text, string from, string to);  // the text with every `from` replaced by `to`
string strxc(string text, int from, int to);  // the text with every character `from` replaced by `to`
string strmid(string text, int first, int count);  // count characters of the text from position first (0-based)
int strcount(string text, int c);  // how often the character occurs in the text
short* strw(string text);  // the text as 16-bit characters
string file_content(string name);  // the whole content of a file as a text; 0 when missing or empty
int file_read(string name, string buffer, int size);  // reads at most size bytes of a file into a buffer; returns the bytes read
int file_append(string name, string text);  // appends a text to a file (made when missing); returns the bytes written
int file_append(string name, void* data, int length);  // appends length bytes to a file
int file_write(string name, void* data, int length);  // writes a file anew with length bytes (0: the text's length)
int file_copy(string dest, string src);  // copies a file; returns the bytes copied
int file_delete(string name);  // deletes a file; 1 when it was deleted
int file_length(string name);  // size of a file in bytes; 0 when missing
int file_date(string name);  // modification time of a file in seconds since 1970; 0 when missing
string file_select(string folder, string pattern);  // lets the user choose a file in a dialog ("CSV files (*.csv)"); 0 when none was chosen

// ---------------------------------------------------------------------------
// HTTP and FTP

string http_transfer(string url, string data);  // sends a request (POST with data, else GET) and waits for the answer text; 0 on failure
int http_send(string url, string data, string header);  // starts a request in the background; returns its id (1-4) or 0
int http_post(string url, string data);  // starts a POST request; returns its id
int http_proxy(string host, int port);  // sets a proxy for later requests
int http_status(int id);  // state of a request: 0 running, -1 failed, else the answer's length
int http_result(int id, string buffer, int size);  // copies a request's answer into a buffer; returns its length
int http_free(int id);  // frees a request
int ftp_download(string url, string path, string user, string password);  // starts downloading a file over FTP (a login with a password only over TLS); 1 when started
int ftp_upload(string url, string path, string user, string password);  // starts uploading a file over FTP (a login with a password only over TLS); 1 when started
int ftp_getdate(string url, string user, string password);  // starts asking a file's size and time (then `ftp_size`, `ftp_timestamp`)
void ftp_stop();  // stops the running transfer
int ftp_size();  // size of the file of the last transfer in bytes
int ftp_sent();  // bytes transferred so far
int ftp_timestamp();  // time of the file of the last transfer (Unix seconds)
int ftp_status();  // state of the transfer: 0 running, 1 done, -1 failed
int ftp_log(int on);  // 1 writes a transfer log "ftp_log.txt" (passwords as asterisks)

// ---------------------------------------------------------------------------
// Data sets

int dataDownload(string code, int how, int period);  // downloads data of a code from a web source into `History/`; returns the records downloaded
int dataParse(int handle, string format, string file);  // reads a CSV file into data set handle with a field format (see "Bringing real history" in the README); returns the rows read
int dataParse(int handle, string format, string file, int start, int count);  // the same for count lines from line start
int dataParse(int handle, string format, string file, string pattern);  // the same for the lines that contain a pattern
int dataSave(int handle, string file, int start, int count);  // writes rows of a data set to a binary file (such as a ".t6" history file)
void dataSaveCSV(int handle, string format, string file, int start, int count);  // writes rows of a data set to a CSV file
int dataLoad(int handle, string file, int fields);  // loads a binary file of rows of fields floats and a time into a data set; returns the rows
void* dataNew(int handle, int records, int fields);  // makes a data set of records rows of a time and fields-1 floats, all 0
void dataSort(int handle);  // sorts the rows by time, newest first
int dataMerge(int dest, int source);  // merges the rows of source into dest by time
int dataAppend(int dest, int source, int start, int count);  // appends rows of source to dest
int dataFind(int handle, var time);  // the row at or before a time (OLE date); -1 when none
void dataSet(int handle, int row, int field, var value);  // stores a value in a field (field 0: the time)
void dataSet(int handle, int row, int field, int value);  // stores an integer in a field
var dataVar(int handle, int row, int field);  // a field's value (field 0: the time as an OLE date)
int dataInt(int handle, int row, int field);  // a field's value as an integer
string dataStr(int handle, int row, int field);  // a field's bytes as a text

// ---------------------------------------------------------------------------
// Training and advise

var optimize(var def, var lo, var hi, var step, var bias);  // a parameter that Train optimises from lo to hi in steps (a negative step: percent steps); a Test uses def until it is trained; a bias of b lets a later step win whose result is within b percent of the best
void* loop(void* first, ...);  // the next of its arguments (assets or algorithms) for each training cycle; 0 after the last
var adviseLong(int method, var objective, ...);  // a learning rule's prediction for a long trade from up to 20 signals; Train records the signals with the result of the trade that follows
var adviseLong(int method, var objective, var* signals, int count);  // the same with the signals in an array
var adviseShort(int method, var objective, ...);  // the same for a short trade
var adviseShort(int method, var objective, var* signals, int count);  // the same with the signals in an array

// ---------------------------------------------------------------------------
// Series, sorting, random numbers and scalar functions

vars series(var value, int length);  // a series of length values (0: `LookBack`), newest first: `s[0]` is value, `s[1]` the previous bar's; call it in the same order on every bar
void shift(vars data, var value, int length);  // moves an array one place back and stores value in element 0
vars rev(vars data, int n);  // a series of n elements with the order of data reversed (oldest first)
void sortData(var* data, int n);  // sorts n values in place, ascending (n < 0: -n values)
int* sortIdx(var* data, int n);  // the indexes of n values in ascending order (n < 0: descending)
var randomize(int method, var* out, var* in, int n);  // a random walk made from the steps of in, shuffled (method 32) or drawn with replacement (64), without trend (4); returns its last value
var random();  // a random number between -1 and 1
var random(var top);  // a random number between 0 and top
void seed(int s);  // starts the random numbers anew from a seed
var roundto(var x, var step);  // x rounded to a multiple of step
var cdf(var z);  // the cumulative standard normal distribution at z
var qnorm(var p);  // the value whose cumulative standard normal distribution is p
var sign(var x);  // 1, -1 or 0
int sign(int x);  // 1, -1 or 0
var ifelse(int c, var a, var b);  // a when c is not 0, else b (the language has no ?: operator)
int ifelse(int c, var a, int b);  // the same, giving an integer
int ifelse(int c, int a, int b);  // the same on integers
var clamp(var x, var lo, var hi);  // x limited to lo..hi
int clamp(int x, int lo, int hi);  // x limited to lo..hi
int between(var x, var lo, var hi);  // 1 when lo <= x <= hi (lo > hi: a range that wraps, x >= lo or x <= hi)
int between(int x, int lo, int hi);  // the same on integers

// ---------------------------------------------------------------------------
// Signal tests and fuzzy logic

int peak(vars a);  // 1 when a[1] is above a[0] and a[2]: a peak one bar back (its height in percent in `rMomentum`)
int valley(vars a);  // 1 when a[1] is below a[0] and a[2]
int crossOver(vars a, vars b);  // 1 when a crossed over b on this bar (a[0] > b[0] and a[1] < b[1]); the cross's speed in `rMomentum`
int crossOver(vars a, var v);  // 1 when a crossed over the value v on this bar
int crossUnder(vars a, vars b);  // 1 when a crossed under b on this bar
int crossUnder(vars a, var v);  // 1 when a crossed under the value v
int rising(vars a);  // 1 when a[0] > a[1]
int falling(vars a);  // 1 when a[0] < a[1]
var concave(vars a);  // the curvature of the last three values, (a[0] - 2*a[1] + a[2]) * 50 / a[1]: positive when a bends upwards
int fuzzy(var x);  // 1 when a fuzzy truth value exceeds `FuzzyLevel`
var andF(var x, var y);  // fuzzy and: the smaller truth value
var orF(var x, var y);  // fuzzy or: the larger truth value
var notF(var x);  // fuzzy not: 1 - x
var aboveF(var x, var y);  // fuzzy truth of x > y, over the width `FuzzyRange`
var belowF(var x, var y);  // fuzzy truth of x < y
var equalF(var x, var y);  // fuzzy truth of x = y
int eq(var x, var y);  // 1 when x and y lie within `FuzzyRange` of each other
var betweenF(var x, var lo, var hi);  // fuzzy truth of lo < x < hi
var peakF(vars a);  // fuzzy form of `peak`
var valleyF(vars a);  // fuzzy form of `valley`
var risingF(vars a);  // fuzzy form of `rising`
var fallingF(vars a);  // fuzzy form of `falling`
var crossOverF(vars a, vars b);  // fuzzy form of `crossOver`
var crossOverF(vars a, var v);  // fuzzy form of `crossOver` with a value
var crossUnderF(vars a, vars b);  // fuzzy form of `crossUnder`
var crossUnderF(vars a, var v);  // fuzzy form of `crossUnder` with a value

// ---------------------------------------------------------------------------
// Matrices; each returns the destination

MatrixRecord* matrix(int rows, int cols);  // a matrix of rows x cols zeros (cols 0: an identity matrix), kept from bar to bar like a series
MatrixRecord* matTrans(MatrixRecord* dest, MatrixRecord* src);  // dest = the transpose of src
MatrixRecord* matSet(MatrixRecord* dest, MatrixRecord* src);  // dest = src (same size)
MatrixRecord* matSet(MatrixRecord* dest, int row, int col, MatrixRecord* src);  // copies src into dest with its top left corner at (row, col)
MatrixRecord* matSet(MatrixRecord* dest, var value);  // sets every element of dest to value
MatrixRecord* matAdd(MatrixRecord* dest, MatrixRecord* a, MatrixRecord* b);  // dest = a + b
MatrixRecord* matSub(MatrixRecord* dest, MatrixRecord* a, MatrixRecord* b);  // dest = a - b
MatrixRecord* matMul(MatrixRecord* dest, MatrixRecord* a, MatrixRecord* b);  // dest = a x b (matrix product)
MatrixRecord* matScale(MatrixRecord* dest, var factor);  // multiplies every element of dest by factor

// ---------------------------------------------------------------------------
// Normalisation, curve fitting and portfolios

var center(var v, int n);  // v minus the median of its last n values
var compress(var v, int n);  // v scaled by the range of its last n values into -100..100
var normalize(var v, int n);  // v placed in the range of its last n values, -100..100
var scale(var v, int n);  // v centred and scaled by its last n values into -100..100
var zscore(var v, int n);  // v minus the mean of its last n values, in standard deviations
var diff(var v);  // v minus its value on the previous bar
int predict(int method, vars data, int n, var threshold);  // bars until data is predicted to cross zero from a polynomial fit of n values (0 or negative), -n when not within n bars
var polyfit(var* coefficients, vars data, int n, int order, var weight);  // fits a polynomial of an order (up to 7) to n values; returns the fit's quality
var polynom(var* coefficients, var x);  // the fitted polynomial's value at x (null: the last fit)
var frechet(vars data, int length, var factor, var* pattern);  // the likeness of data to a pattern curve, 100 when equal
var verify(vars data, int length, var threshold, int d1, int d2);  // the probability in percent of a drop of data by threshold over d1..d2 bars
var markowitz(var* covariance, var* means, int n, var* caps);  // computes the efficient frontier of n assets, each weight at most its cap; returns the variance of the best return/risk portfolio
var markowitz(var* covariance, var* means, int n, var cap);  // the same with one cap for all (0: none)
var markowitzReturn(var* weights, var variance);  // the weights and the return of the frontier portfolio with a variance
var markowitzVariance(var* weights, var level);  // the weights and the variance of the frontier portfolio with a return

// ---------------------------------------------------------------------------
// Indicators, filters and statistics. Periods are in bars.

var Gauss(vars data, int period);  // Gaussian filter over period bars
var Median(vars data, int n);  // the median of n values
var Percentile(vars data, int n, var percent);  // the percentile of n values
var PercentRank(vars data, int n, var value);  // percent of n values at or below value
var DominantPeriod(vars data, int period);  // dominant cycle period in bars (phase in `rDominantPhase`)
var DominantPhase(vars data, int period);  // phase of the dominant cycle (period in `rDominantPeriod`)
var HighPass1(vars data, int period);  // first-order high-pass filter
var HighPass(vars data, int period);  // second-order high-pass filter
var LowPass(vars data, int period);  // second-order low-pass filter
var LowPass(var* state, var value, int period);  // the low-pass filter on an array of 5 doubles that the script keeps (no series)
var BandPass(vars data, int period, var width);  // band-pass filter around a period with a relative width
var Spectrum(vars data, int period, int n);  // spectral power of data at a period, over n values
var Spectrum(vars data, int period);  // the same over 2 * period values
var ADX(int period);  // average directional index of the current asset's prices
var ADXR(int period);  // average directional movement rating
var Amplitude(vars data, int period);  // average range of one series
var APO(vars data, int fast, int slow, int maType);  // absolute price oscillator
var Aroon(int period);  // Aroon (down in `rAroonDown`, up in `rAroonUp`)
var AroonOsc(int period);  // Aroon oscillator
var ATR(int period);  // average true range of the current asset over period bars, in price units
var ATR(vars open, vars high, vars low, vars close, int period);  // average true range of four price series
var AvgPrice();  // (open + high + low + close) / 4 of the current bar
var BBands(vars data, int period, var nbDevUp, var nbDevDn, int maType);  // Bollinger bands: `rRealUpperBand`, `rRealMiddleBand`, `rRealLowerBand`
var Beta(vars data, vars data2, int period);  // beta of data against data2
var BOP();  // balance of power of the current bar
var CCI(int period);  // commodity channel index
var CMO(vars data, int period);  // Chande momentum oscillator
var Correlation(vars x, vars y, int n);  // Pearson correlation of two series over n values
var Covariance(vars x, vars y, int n);  // covariance of two series over n values
var DEMA(vars data, int period);  // double exponential moving average
var DX(int period);  // directional movement index
var EMA(vars data, int period);  // exponential moving average
var EMA(vars data, var alpha);  // exponential moving average with a smoothing factor alpha (below 1)
var HTDcPeriod(vars data);  // Hilbert transform: dominant cycle period
var HTDcPhase(vars data);  // Hilbert transform: dominant cycle phase
var HTPhasor(vars data);  // Hilbert transform: phasor (`rInPhase`, `rQuadrature`)
var HTSine(vars data);  // Hilbert transform: sine wave (`rSine`, `rLeadSine`)
var HTTrendline(vars data);  // Hilbert transform: instantaneous trendline
int HTTrendMode(vars data);  // Hilbert transform: 1 trend, 0 cycle
var KAMA(vars data, int period);  // Kaufman adaptive moving average
var LinearReg(vars data, int period);  // linear regression: the line's value at the newest bar
var LinearRegAngle(vars data, int period);  // linear regression angle in degrees
var LinearRegIntercept(vars data, int period);  // linear regression intercept
var LinearRegSlope(vars data, int period);  // linear regression slope per bar
var MovingAverage(vars data, int period, int maType);  // moving average of a type (0 SMA, 1 EMA, 2 WMA, 3 DEMA, 4 TEMA, 5 TRIMA, 6 KAMA, 7 MAMA, 8 T3)
var MACD(vars data, int fast, int slow, int signal);  // MACD line (`rMACD`, signal `rMACDSignal`, histogram `rMACDHist`)
var MACDExt(vars data, int fast, int fastType, int slow, int slowType, int signal, int signalType);  // MACD with average types
var MACDFix(vars data, int signal);  // MACD with fixed 12/26 periods
var MAMA(vars data, var fastLimit, var slowLimit);  // MESA adaptive moving average (`rMAMA`, `rFAMA`)
var MovingAverageVariablePeriod(vars data, vars periods, int minPeriod, int maxPeriod, int maType);  // moving average whose period follows a series
var MaxVal(vars data, int period);  // highest of period values
int MaxIndex(vars data, int period);  // offset of the highest of period values
var MedPrice();  // (high + low) / 2 of the current bar
var MidPoint(vars data, int period);  // (highest + lowest) / 2 of period values
var MidPrice(int period);  // (highest high + lowest low) / 2 over period bars
var MinVal(vars data, int period);  // lowest of period values
int MinIndex(vars data, int period);  // offset of the lowest of period values
var MinMax(vars data, int period);  // lowest and highest of period values in `rMin` and `rMax` (offsets in `rMinIdx`, `rMaxIdx`)
int MinMaxIndex(vars data, int period);  // offsets of the lowest and highest values in `rMinIdx` and `rMaxIdx`
var MinusDI(int period);  // minus directional indicator
var MinusDI(vars open, vars high, vars low, vars close, int period);  // minus directional indicator of four price series
var MinusDM(int period);  // minus directional movement
var MinusDM(vars open, vars high, vars low, vars close, int period);  // minus directional movement of four price series
var Mom(vars data, int period);  // momentum: data[0] - data[period]
var NATR(int period);  // average true range in percent of the price
var PlusDI(int period);  // plus directional indicator
var PlusDI(vars open, vars high, vars low, vars close, int period);  // plus directional indicator of four price series
var PlusDM(int period);  // plus directional movement
var PlusDM(vars open, vars high, vars low, vars close, int period);  // plus directional movement of four price series
var PPO(vars data, int fast, int slow, int maType);  // percentage price oscillator
var ROC(vars data, int period);  // rate of change in percent
var ROCP(vars data, int period);  // rate of change as a fraction
var ROCR(vars data, int period);  // rate of change as a ratio
var ROCL(vars data, int period);  // logarithm of the rate of change ratio
var ROCR100(vars data, int period);  // rate of change ratio times 100
var RSI(vars data, int period);  // relative strength index, 0..100
var SMA(vars data, int period);  // simple moving average
var StdDev(vars data, int period);  // standard deviation of period values
var Stoch(int fastK, int slowK, int slowKType, int slowD, int slowDType);  // stochastic oscillator of the current asset (`rSlowK`, `rSlowD`)
var Stoch(vars open, vars high, vars low, vars close, int fastK, int slowK, int slowKType, int slowD,
          int slowDType);  // stochastic oscillator of four price series
var StochF(int fastK, int fastD, int fastDType);  // fast stochastic (`rFastK`, `rFastD`)
var StochRSI(vars data, int period, int fastK, int fastD, int fastDType);  // stochastic RSI (`rFastK`, `rFastD`)
var Sum(vars data, int period);  // sum of period values
var T3(vars data, int period, var vFactor);  // triple exponential T3 moving average
var TEMA(vars data, int period);  // triple exponential moving average
var TrueRange();  // true range of the current bar
var Trima(vars data, int period);  // triangular moving average
var Trix(vars data, int period);  // rate of change of a triple smoothed EMA
var TSF(vars data, int period);  // time series forecast (linear regression one bar ahead)
var TypPrice();  // (high + low + close) / 3 of the current bar
var UltOsc(int period1, int period2, int period3);  // ultimate oscillator
var Variance(vars data, int period);  // variance of period values
var WCLPrice();  // (high + low + 2 * close) / 4 of the current bar
var WillR(int period);  // Williams' %R
var WMA(vars data, int period);  // weighted moving average

// Candle patterns: 100 bullish, -100 bearish, 0 none.
int CDL2Crows();  // two crows
int CDL3BlackCrows();  // three black crows
int CDL3Inside();  // three inside up/down
int CDL3LineStrike();  // three-line strike
int CDL3Outside();  // three outside up/down
int CDL3StarsInSouth();  // three stars in the south
int CDL3WhiteSoldiers();  // three advancing white soldiers
int CDLAbandonedBaby(var penetration);  // abandoned baby
int CDLAdvanceBlock();  // advance block
int CDLBeltHold();  // belt hold
int CDLBreakaway();  // breakaway
int CDLClosingMarubozu();  // closing marubozu
int CDLConcealBabysWall();  // concealing baby swallow
int CDLCounterAttack();  // counterattack
int CDLDarkCloudCover(var penetration);  // dark cloud cover
int CDLDoji();  // doji
int CDLDojiStar();  // doji star
int CDLDragonflyDoji();  // dragonfly doji
int CDLEngulfing();  // engulfing pattern
int CDLEveningDojiStar(var penetration);  // evening doji star
int CDLEveningStar(var penetration);  // evening star
int CDLGapSideSideWhite();  // up/down-gap side-by-side white lines
int CDLGravestoneDoji();  // gravestone doji
int CDLHammer();  // hammer
int CDLHangingMan();  // hanging man
int CDLHarami();  // harami
int CDLHaramiCross();  // harami cross
int CDLHignWave();  // high-wave candle
int CDLHikkake();  // hikkake
int CDLHikkakeMod();  // modified hikkake
int CDLHomingPigeon();  // homing pigeon
int CDLIdentical3Crows();  // identical three crows
int CDLInNeck();  // in-neck
int CDLInvertedHammer();  // inverted hammer
int CDLKicking();  // kicking
int CDLKickingByLength();  // kicking, bull or bear by the longer marubozu
int CDLLadderBottom();  // ladder bottom
int CDLLongLeggedDoji();  // long-legged doji
int CDLLongLine();  // long line candle
int CDLMarubozu();  // marubozu
int CDLMatchingLow();  // matching low
int CDLMatHold(var penetration);  // mat hold
int CDLMorningDojiStar(var penetration);  // morning doji star
int CDLMorningStar(var penetration);  // morning star
int CDLOnNeck();  // on-neck
int CDLPiercing();  // piercing pattern
int CDLRickshawMan();  // rickshaw man
int CDLRiseFall3Methods();  // rising/falling three methods
int CDLSeperatingLines();  // separating lines
int CDLShootingStar();  // shooting star
int CDLShortLine();  // short line candle
int CDLSpinningTop();  // spinning top
int CDLStalledPattern();  // stalled pattern
int CDLStickSandwhich();  // stick sandwich
int CDLTakuri();  // takuri (dragonfly doji with a very long lower shadow)
int CDLTasukiGap();  // tasuki gap
int CDLThrusting();  // thrusting pattern
int CDLTristar();  // tristar
int CDLUnique3River();  // unique three river
int CDLUpsideGap2Crows();  // upside gap two crows
int CDLXSideGap3Methods();  // upside/downside gap three methods

var AC(vars data);  // accelerator oscillator
var ADO();  // accumulation/distribution oscillator of the current bar
var AGC(vars data, var alpha);  // automatic gain control: data[0] divided by its decaying peak
var AGC(vars data, int period);  // the same with a decay given as a period
var ALMA(vars data, int period, int sigma, var offset);  // Arnaud Legoux moving average
var ALMA(vars data, int period);  // Arnaud Legoux moving average with sigma 6 and offset 0.85
var AO(vars data);  // awesome oscillator: SMA(5) - SMA(34)
var ATRS(int period);  // mean range (high - low) of period bars
var Alligator(vars data);  // Alligator lines (`rJaw`, `rTeeth`, `rLips`); returns the teeth
var BBOsc(vars data, int period, var nbDev, int maType);  // position of data[0] within its Bollinger bands in percent
var Butterworth(vars data, int period);  // three-pole Butterworth low-pass filter
var CGOsc(vars data, int period);  // centre-of-gravity oscillator
var CI(int period);  // choppiness index
var ChandelierLong(int period, var factor);  // chandelier exit for long trades: highest high minus factor ATRs
var ChandelierShort(int period, var factor);  // chandelier exit for short trades: lowest low plus factor ATRs
var Chikou(int shift);  // Ichimoku Chikou line: the close shift bars back
var Coral(vars data);  // Coral trend filter (T3 of period 60)
var DCOsc(vars data, int period);  // position of data[0] within the Donchian channel in percent
var DChannel(int period);  // Donchian channel: `rRealUpperBand`, `rRealLowerBand`
var DPO(vars data, int period);  // detrended price oscillator
var Decycle(vars data, int period);  // data minus its high-pass filter: the trend without cycles below period
var FIR3(vars data);  // three-tap finite impulse response filter
var FIR4(vars data);  // four-tap finite impulse response filter
var FIR6(vars data);  // six-tap finite impulse response filter
var Fisher(vars data);  // Fisher transform of data[0] (in -1..1)
var FisherInv(vars data);  // inverse Fisher transform
var FisherN(vars data, int period);  // Fisher transform of data normalized over period values
var FractalDimension(vars data, int period);  // fractal dimension, 1 (trend) to 2 (noise)
var FractalHigh(vars data, int period);  // the middle value of period values when it is their highest, else 0
var FractalLow(vars data, int period);  // the middle value when it is their lowest, else 0
var HAClose();  // Heikin-Ashi close of the current bar
var HAHigh();  // Heikin-Ashi high
var HALow();  // Heikin-Ashi low
var HAOpen();  // Heikin-Ashi open
var HH(int period, int offset);  // highest high of period bars from offset bars back (its bar in `rIdx`)
var HMA(vars data, int period);  // Hull moving average
var HighPass2(vars data, int period);  // two-pole high-pass filter
var Hurst(vars data, int period);  // Hurst exponent, 0..1 (above 0.5: trending)
var IBS();  // internal bar strength: (close - low) / (high - low)
var Ichimoku(int tenkan, int kijun, int senkou, int offset);  // Ichimoku lines (`rTenkan`, `rKijun`, `rSenkouA`, `rSenkouB`)
var Keltner(vars data, int period, var factor);  // Keltner channel (`rRealUpperBand`, `rRealMiddleBand`, `rRealLowerBand`); returns the middle
var LL(int period, int offset);  // lowest low of period bars from offset bars back (its bar in `rIdxLow`)
var Laguerre(vars data, var alpha);  // Laguerre filter
var MMI(vars data, int period);  // market meanness index, in percent
var Moment(vars data, int n, int k);  // statistical moment k of n values: 1 mean, 2 variance, 3 skewness, 4 kurtosis
var Normalize(vars data, int period);  // data[0] within the range of period values, -1..1
int NumInRange(vars lows, vars highs, var lo, var hi, int n);  // how many of n bars lie within lo..hi
int NumRiseFall(vars data, int n);  // the length of the current run of rising (positive) or falling (negative) values
int NumWhiteBlack(var body, int offset, int n);  // the run of white (positive) or black (negative) candles with at least a body
var ProfitFactor(vars data, int n);  // rises divided by falls of n values, 0..9.999
var RVI(int period);  // relative vigour index
var Roof(vars data, int cutLow, int cutHigh);  // roofing filter: the band between two cut-off periods
var SAR(var step, var lo, var hi);  // parabolic SAR (direction in `rSign`)
var SIROC(vars data, int period, int smoothing);  // smoothed rate of change
var SMom(vars data, int period, int cutoff);  // smoothed momentum
var ShannonEntropy(vars data, int n, int patternSize);  // Shannon entropy of the up/down patterns of n values, in bits
var ShannonGain(vars data, int n);  // expected logarithmic gain from the returns of n values
var Smooth(vars data, int period);  // super smoother filter
var Spearman(vars data, int n);  // Spearman rank correlation of n values with time, -1..1
var StochEhlers(vars data, int period, int cutLow, int cutHigh);  // stochastic of a band-filtered series
var TSI(vars data, int period);  // trend strength index
var UO(vars data, int period);  // universal oscillator
var Volatility(vars data, int n);  // annualized volatility of the log returns of n values
var VolatilityC(int period, int smoothing);  // Chaikin volatility in percent
var VolatilityMM(vars data, int period, int smoothing);  // range of period values, smoothed
var ZMA(vars data, int period);  // zero-lag moving average
var ZigZag(vars data, var depth, int length, int colour);  // zigzag of data with moves of at least depth; draws it with a colour; results in `rPeak`, `rSlope`, `rSign`, `rLength`
var ccyStrength(string currency);  // strength of a currency or pair from the values of `ccySet`
void ccySet(var strength);  // adds a value to the two currencies of the current pair (the second with opposite sign)
void ccyReset();  // clears the currency strengths
string ccyMin();  // the asset with the lowest currency strength
string ccyMax();  // the asset with the highest currency strength
var dayClose(int zone, int n);  // close of the trading day n days back in a zone (`EndMarket`)
var dayHigh(int zone, int n);  // high of that day between `StartMarket` and `EndMarket`
var dayLow(int zone, int n);  // low of that day
var dayOpen(int zone, int n);  // open of that day (`StartMarket`)
var dayPivot(int zone, int n);  // (high + low + close) / 3 of that day
var genNoise();  // random noise 0..1, a test signal
var genSine(var period1, var period2);  // sine 0..1 of a period (moving to period2 over the run), a test signal
var genSquare(var period1, var period2);  // square wave 0 or 1 of a period, a test signal
var move0(vars data, int n, int m, var percent);  // percentile of the percent moves over m bars within n values
var season0(vars data, int n, int m, int type);  // seasonal move from the same hour (1), weekday (2), trading day (3) or month (4) of earlier periods

// ---------------------------------------------------------------------------
// More functions, in the order of their registrations

int stridx(string name);  // a number 0..1499 for a name (the same name gives the same number)
string strxid(int index);  // the name of a `stridx` number
var dnorm(var x, var mu, var sigma);  // normal probability density at x
string strtr(TradeRecord* trade);  // the name of a trade as messages print it ("[EUR/USD:TRND:L1234]"; null: the current trade)
var CBI(vars data, int length, int runs, var threshold, int d1, int d2);  // like `verify`, compared with shuffled curves
void panelMerge(int row, int column, int rows, int columns);  // joins panel cells into one
int dataCompress(int handle, string file, int fields);  // loads a binary file into a data set, dropping rows that repeat the previous one
string strcon(TradeRecord* trade);  // the contract symbol of a trade (else the asset's order symbol)
string strcon(ContractEntry* entry);  // the symbol of a contract
int NumUp(vars data, int n, var threshold);  // how many of n values rose by more than threshold
int NumDn(vars data, int n, var threshold);  // how many of n values fell by more than threshold
void* dataAppendRow(int handle, int fields);  // adds an empty row at the end of a data set; returns it
var dmy(int yyyymmdd);  // OLE date of a date YYYYMMDD
int ymd(var date);  // YYYYMMDD of an OLE date
var SumUp(vars data, int n);  // sum of the rises of n values
var SumDn(vars data, int n);  // sum of the falls of n values
var ConnorsRSI(vars data, int rsiPeriod, int streakPeriod, int rankPeriod);  // Connors RSI
ContractEntry* contractNext(int type, int expiry, var strike);  // the contract of an expiry with the next strike above (below for a negative strike)
int contractCPD(int days);  // builds the price distribution from the options of an expiry; returns its points
var cpd(var at);  // percent of the distribution of `contractCPD` below a price
var cpdv(var percent);  // the price below which the distribution reaches a percent
int findIdx(vars data, int n, var value);  // index of the element closest to value among those at or below it; -1 when none
vars filter(vars data, int n, var* kernel);  // data filtered by a kernel of five weights and an offset
vars renorm(vars data, int n, var sum);  // scales n values so that they add up to sum
int suspended();  // why the current bar takes no entries, as bits: 1 outside the trading range, 2 skipped period, 4 no frame boundary, 8 market closed, 16 stop
int forAsset(int mode);  // asset loop: 0 the first asset used by a component, 1 the next, each becoming the current asset; 0 at the end
int forStatus(int mode);  // component loop: 0 the first component (asset and algorithm), 1 the next; 0 at the end
var results(int how, int n);  // sum of the results (0), count (1) or price moves (2) of the n most recent winning trades (+4: losing ones)
var RSIS(vars data, int period);  // RSI from simple sums of rises and falls
int dataClip(int handle, int records);  // cuts a data set to its first rows
string sftoa(var value, int digits);  // a number as text with that many significant digits
var distribute(var* weights, var* values, int n, int m, var* caps);  // weights for the m best of n positive values, in proportion to them, each at most its cap; returns their sum
var distribute(var* weights, var* values, int n, int m, var cap);  // the same with one cap for all
int orderCVD(void* rows, int count, var range);  // builds the cumulative volume distribution of order-book rows; returns its points
void sortRank(var* ranks, var* data, int n);  // the rank of each of n values, 0 for the smallest to 1 for the largest
var utm(var date);  // Unix seconds of an OLE date
string file_next(string pattern);  // the first file name matching a pattern ("Data/*.par"), then with null the next; 0 at the end
int orderUpdate(string name, int handle);  // loads the current order book of an asset into a data set; returns its quotes
var Mode(vars data, int n, int steps);  // the most frequent value of n values, in steps bins
int touch(vars a, vars b);  // 1 when a crossed or touched b on this bar
int touch(vars a, var v);  // 1 when a crossed or touched the value v
int ndow(int n);  // which occurrence of its weekday in the month the day of bar n is (1 for the first Monday ...)
int mapInit(int size);  // opens the memory block that Tavro processes of a user share, of size bytes; returns the size
void* mapPtr(int offset);  // the address of a byte of the shared block; 0 when none is open
void panelFix(int rows, int columns);  // keeps the first rows and columns of the panel in view while it scrolls
int dataParseJSON(int handle, string keys, string file);  // reads a JSON file into a data set by a list of keys; returns the rows
var modf(var x, var* ip);  // the fractional part of x; the integer part goes to *ip
ContractEntry* contractFind(int type, int days, var target, int field);  // the contract whose field (strike, delta ...) is nearest to target
var SentimentLW(int period);  // Larry Williams' sentiment index
int priceRecord();  // in Trade mode, writes the current bar in front of the asset's history file of this year (recording live prices)
int file_appendfront(string name, void* data, int length);  // writes data in front of a file's content
var predictSeason(vars data, int n, int m, int type);  // seasonal prediction of the move over m bars, by period type as in `season0`
var predictMove(vars data, int n, int m, var percent);  // percentile of the absolute moves over m bars within n values
var SentimentG(int period);  // the price's position in its range of period bars, 0..100
void assetSwitch(string name);  // selects an asset in the main window's asset list
int contractRecord(string name, var minStrike, var maxStrike, int minDays, int maxDays);  // records the current option chain of an underlying to a ".t8" history file
void debuginfo(void* context);  // a number or text that later error messages add in brackets
int brokerAccount(string account, string text, var* balance, var* tradeValue, var* marginValue);  // asks the broker for an account's balance, trade value and margin; 0 when it can't
int comboLegs();  // number of legs (0-4) of the current option combination
TradeRecord* comboLeg(int n);  // the trade of leg n of the current combination
var ER(vars data, int period);  // Kaufman efficiency ratio, 0..1
var KAMA2(vars data, int erPeriod, int fastPeriod, int slowPeriod);  // Kaufman adaptive moving average with its three periods
var VWAV(vars data, vars weights, int n);  // weighted average of n values

// Registrations without a word in the runtime function table.
var abs(var x);  // absolute value
int abs(int x);  // absolute value
var max(var a, var b);  // the larger value
int max(int a, int b);  // the larger value
var min(var a, var b);  // the smaller value
int min(int a, int b);  // the smaller value
void watch(string text, ...);  // prints a text and up to 9 values; a text beginning with "!" pauses the run until Step
int compareStrings(string a, string b);  // 1 when two texts are equal in their first 256 characters, ignoring case: what `==` with a string literal does; compares the texts of two string variables
int paraNumber(int signature, int count);  // used by compiled code to tell functions with a variable argument list how many arguments follow

// ---------------------------------------------------------------------------
// C run-time functions of the compiler (no registration). `abs` is the
// registered one above.

var acos(var x);  // arc cosine
var asin(var x);  // arc sine
var atan(var x);  // arc tangent
var atan2(var y, var x);  // arc tangent of y/x in the right quadrant
var cos(var x);  // cosine
var cosh(var x);  // hyperbolic cosine
var exp(var x);  // e to the power x
var fabs(var x);  // absolute value
int labs(int x);  // absolute value
var fmod(var x, var y);  // remainder of x / y
var log(var x);  // natural logarithm
var log10(var x);  // logarithm base 10
var pow(var x, var y);  // x to the power y
var sin(var x);  // sine
var sinh(var x);  // hyperbolic sine
var tan(var x);  // tangent
var tanh(var x);  // hyperbolic tangent
var sqrt(var x);  // square root
var ceil(var x);  // smallest whole number not below x
var floor(var x);  // largest whole number not above x
void* memcpy(void* dest, void* src, int size);  // copies size bytes
int memcmp(void* a, void* b, int size);  // compares size bytes
void* memset(void* dest, int c, int size);  // fills size bytes with c
string strcpy(string dest, string src);  // copies a text
string strcat(string dest, string src);  // appends a text
int strcmp(string a, string b);  // compares two texts (0 equal), case counts
int strlen(string text);  // length of a text
string strstr(string text, string part);  // where part first occurs in text; 0 when it doesn't
string strchr(string text, int c);  // where a character first occurs
string strrchr(string text, int c);  // where a character last occurs
int sprintf(string buffer, string format, ...);  // formats into a buffer
int sscanf(string text, string format, ...);  // reads values from a text
string strtok(string text, string delimiters);  // splits a text into tokens
var atof(string text);  // the number in a text
int atoi(string text);  // the whole number in a text
void* malloc(int size);  // allocates size bytes
void free(void* block);  // frees an allocation
void* realloc(void* block, int size);  // changes an allocation's size
int rand();  // a random whole number 0..32767
void srand(int s);  // seeds `rand`
int printf(string format, ...);  // prints a formatted text to the message list (begin with "\n" for a new line)
void* __stdcall LoadLibrary(string name);  // loads a shared library (a ".dll" name opens the ".so")
void* __stdcall GetProcAddress(void* library, string name);  // the address of a function of a loaded library
void __stdcall Sleep(int ms);  // waits ms milliseconds without pumping the window
void* __stdcall DefineApi(string definition);  // the address of the function of an outside library named "library!function" (as in "api.def"); 0 when not found
