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

int print(int channel, string format, ...);
int msg(string format, ...);
int window(string title);
void keys(string format, ...);
int mouse(int* x, int* y, int hwnd);
int hit(int key);
int progress(int percent, int seconds);
int slider(int number, int pos, int lo, int hi, string label, string tooltip);
void sound(string file);
int login(int mode);
int exec(string program, string options, int mode);
void quit(string text);
int memory(int mode);
int wait(int ms);
var timer();
int lock();
int unlock();
var version();

// The flag words: `is` tests the run state, `mode` the mode flags, `set` and
// `reset` change the mode flags (flags.h has the bits). Their second
// registrations are the same functions and need no prototype.
int is(int flags);
void set(int flags);
void reset(int flags);
int mode(int flags);

var xtest(var x);
int ytest();
int checkLookBack(int bars);

// ---------------------------------------------------------------------------
// Plots

void plot(string name, var value, int type, int colour);
void plotBar(string name, int slot, var label, var value, int type, int colour);
void plotGraph(string name, var x, var y, int type, int colour);
PlotElement* plotData(string name);
int color(var percent, int c1, int c2, int c3, int c4);
int colorScale(int colour, var percent);

// ---------------------------------------------------------------------------
// Prices

var price(int offset);
var priceOpen(int offset);
var priceClose(int offset);
var priceHigh(int offset);
var priceLow(int offset);
int priceSet(int offset, var open, var high, var low, var close);
int priceQuote(var time, var quote);
var marketVal(int offset);
var marketVol(int offset);

// ---------------------------------------------------------------------------
// Trades. The entries take up to 8 further values (entry, stop, take-profit,
// trail, trail slope, trail lock, trail step, a last TMF parameter); the
// second form takes a trade management function instead of the lots.

TradeRecord* enterLong(int lots, ...);
TradeRecord* enterLong(function tmf, ...);
TradeRecord* enterShort(int lots, ...);
TradeRecord* enterShort(function tmf, ...);
int exitLong(string name, var limit, int lots);
int exitShort(string name, var limit, int lots);
int exitTrade(TradeRecord* trade, var limit, int lots);
int cancelTrade(int id);
int forTrade(int mode);
TradeRecord* findTrade(string name);

// ---------------------------------------------------------------------------
// Option and future contracts

ContractEntry* contract(int type, int days, var strike);
void contract(ContractEntry* entry);
ContractEntry* contract(TradeRecord* trade);
ContractEntry* contract(int n);
int contractUpdate(string name, int handle, int kind);
var contractDays(ContractEntry* entry);
var contractDays(TradeRecord* trade);
var contractDays(int expiry);
var contractPrice(ContractEntry* entry);
var contractPrice(TradeRecord* trade);
int contractPosition(ContractEntry* entry);
int contractPosition(TradeRecord* trade);
int contractCheck(TradeRecord* trade, int how);
int contractExercise(TradeRecord* trade, var at);

// ---------------------------------------------------------------------------
// Algorithms, assets and the broker

int algo(string name);
int asset(string name);
int assetType(string name);
void assetAdd(string name, var askPrice, var spread, var rollLong, var rollShort, var pip, var pipCost,
              var marginCost, var leverage, var lotAmount, var commission, string symbol);
int assetList(string name);
void assetHistory(string name, int how);
int brokerAsset(string symbol, var* ask, var* spread, var* volume);
var brokerCommand(int command, void* parameter);

// ---------------------------------------------------------------------------
// The control panel

int panel(int rows, int columns, int colour, int width);
int panel(string file, int colour, int width);
int panelSet(int row, int column, string text, int colour, int style, int type);
string panelGet(int row, int column);
int panelSave(string file);
int panelLoad(string file);

// ---------------------------------------------------------------------------
// Dates and times. n is a bar offset; zone a time zone.

int year(int n);
int month(int n);
int week(int n);
int day(int n);
int dom(int n);
int tdm(int n);
int tom(int n);
int dow(int n);
int ldow(int zone, int n);
int hour(int n);
int lhour(int zone, int n);
int minute(int n);
var second(int n);
var second(var date);
int dst(int zone, int n);
int workday(int n);
int minutesAgo(int n);
var minutesWithin(int n);
int timeOffset(int zone, int days, int hh, int mm);
int market(int zone, int n);
int market(int zone);
int date();
int date(int n);
int tod();
int tod(int n);
int ltod(int zone, int n);
int ltod(int zone);
int tow();
int tow(int n);
int ltow(int zone, int n);
int ltow(int zone);
var wdate();
var wdate(int n);
var wdateBar(int bar);
var wdatef(string format, string text);
int frame(int offset);
int frameSync(int n);

// ---------------------------------------------------------------------------
// Trade status, variables, texts and files

int loadStatus(string name);
int saveStatus(string name);
var getvar(string file, string name);
void putvar(string file, string name, var value);
var strvar(string text, string key, var def);
string strtext(string text, string key, string def);
string strdate(string format, int n);
string strdate(string format, var date);
string strf(string format, ...);
string strx(string text, string from, string to);
string strxc(string text, int from, int to);
string strmid(string text, int first, int count);
int strcount(string text, int c);
short* strw(string text);
string file_content(string name);
int file_read(string name, string buffer, int size);
int file_append(string name, string text);
int file_append(string name, void* data, int length);
int file_write(string name, void* data, int length);
int file_copy(string dest, string src);
int file_delete(string name);
int file_length(string name);
int file_date(string name);
string file_select(string folder, string pattern);

// ---------------------------------------------------------------------------
// HTTP and FTP

string http_transfer(string url, string data);
int http_send(string url, string data, string header);
int http_post(string url, string data);
int http_proxy(string host, int port);
int http_status(int id);
int http_result(int id, string buffer, int size);
int http_free(int id);
int ftp_download(string url, string path, string user, string password);
int ftp_upload(string url, string path, string user, string password);
int ftp_getdate(string url, string user, string password);
void ftp_stop();
int ftp_size();
int ftp_sent();
int ftp_timestamp();
int ftp_status();
int ftp_log(int on);

// ---------------------------------------------------------------------------
// Data sets

int dataDownload(string code, int how, int period);
int dataParse(int handle, string format, string file);
int dataParse(int handle, string format, string file, int start, int count);
int dataParse(int handle, string format, string file, string pattern);
int dataSave(int handle, string file, int start, int count);
void dataSaveCSV(int handle, string format, string file, int start, int count);
int dataLoad(int handle, string file, int fields);
void* dataNew(int handle, int records, int fields);
void dataSort(int handle);
int dataMerge(int dest, int source);
int dataAppend(int dest, int source, int start, int count);
int dataFind(int handle, var time);
void dataSet(int handle, int row, int field, var value);
void dataSet(int handle, int row, int field, int value);
var dataVar(int handle, int row, int field);
int dataInt(int handle, int row, int field);
string dataStr(int handle, int row, int field);

// ---------------------------------------------------------------------------
// Training and advise

var optimize(var def, var lo, var hi, var step, var bias);
void* loop(void* first, ...);
var adviseLong(int method, var objective, ...);
var adviseLong(int method, var objective, var* signals, int count);
var adviseShort(int method, var objective, ...);
var adviseShort(int method, var objective, var* signals, int count);

// ---------------------------------------------------------------------------
// Series, sorting, random numbers and scalar functions

vars series(var value, int length);
void shift(vars data, var value, int length);
vars rev(vars data, int n);
void sortData(var* data, int n);
int* sortIdx(var* data, int n);
var randomize(int method, var* out, var* in, int n);
var random();
var random(var top);
void seed(int s);
var roundto(var x, var step);
var cdf(var z);
var qnorm(var p);
var sign(var x);
int sign(int x);
var ifelse(int c, var a, var b);
int ifelse(int c, var a, int b);
int ifelse(int c, int a, int b);
var clamp(var x, var lo, var hi);
int clamp(int x, int lo, int hi);
int between(var x, var lo, var hi);
int between(int x, int lo, int hi);

// ---------------------------------------------------------------------------
// Signal tests and fuzzy logic

int peak(vars a);
int valley(vars a);
int crossOver(vars a, vars b);
int crossOver(vars a, var v);
int crossUnder(vars a, vars b);
int crossUnder(vars a, var v);
int rising(vars a);
int falling(vars a);
var concave(vars a);
int fuzzy(var x);
var andF(var x, var y);
var orF(var x, var y);
var notF(var x);
var aboveF(var x, var y);
var belowF(var x, var y);
var equalF(var x, var y);
int eq(var x, var y);
var betweenF(var x, var lo, var hi);
var peakF(vars a);
var valleyF(vars a);
var risingF(vars a);
var fallingF(vars a);
var crossOverF(vars a, vars b);
var crossOverF(vars a, var v);
var crossUnderF(vars a, vars b);
var crossUnderF(vars a, var v);

// ---------------------------------------------------------------------------
// Matrices; each returns the destination

MatrixRecord* matrix(int rows, int cols);
MatrixRecord* matTrans(MatrixRecord* dest, MatrixRecord* src);
MatrixRecord* matSet(MatrixRecord* dest, MatrixRecord* src);
MatrixRecord* matSet(MatrixRecord* dest, int row, int col, MatrixRecord* src);
MatrixRecord* matSet(MatrixRecord* dest, var value);
MatrixRecord* matAdd(MatrixRecord* dest, MatrixRecord* a, MatrixRecord* b);
MatrixRecord* matSub(MatrixRecord* dest, MatrixRecord* a, MatrixRecord* b);
MatrixRecord* matMul(MatrixRecord* dest, MatrixRecord* a, MatrixRecord* b);
MatrixRecord* matScale(MatrixRecord* dest, var factor);

// ---------------------------------------------------------------------------
// Normalisation, curve fitting and portfolios

var center(var v, int n);
var compress(var v, int n);
var normalize(var v, int n);
var scale(var v, int n);
var zscore(var v, int n);
var diff(var v);
int predict(int method, vars data, int n, var threshold);
var polyfit(var* coefficients, vars data, int n, int order, var weight);
var polynom(var* coefficients, var x);
var frechet(vars data, int length, var factor, var* pattern);
var verify(vars data, int length, var threshold, int d1, int d2);
var markowitz(var* covariance, var* means, int n, var* caps);
var markowitz(var* covariance, var* means, int n, var cap);
var markowitzReturn(var* weights, var variance);
var markowitzVariance(var* weights, var level);

// ---------------------------------------------------------------------------
// Indicators, filters and statistics. Periods are in bars.

var Gauss(vars data, int period);
var Median(vars data, int n);
var Percentile(vars data, int n, var percent);
var PercentRank(vars data, int n, var value);
var DominantPeriod(vars data, int period);
var DominantPhase(vars data, int period);
var HighPass1(vars data, int period);
var HighPass(vars data, int period);
var LowPass(vars data, int period);
var LowPass(var* state, var value, int period);
var BandPass(vars data, int period, var width);
var Spectrum(vars data, int period, int n);
var Spectrum(vars data, int period);
var ADX(int period);
var ADXR(int period);
var Amplitude(vars data, int period);
var APO(vars data, int fast, int slow, int maType);
var Aroon(int period);
var AroonOsc(int period);
var ATR(int period);
var ATR(vars open, vars high, vars low, vars close, int period);
var AvgPrice();
var BBands(vars data, int period, var nbDevUp, var nbDevDn, int maType);
var Beta(vars data, vars data2, int period);
var BOP();
var CCI(int period);
var CMO(vars data, int period);
var Correlation(vars x, vars y, int n);
var Covariance(vars x, vars y, int n);
var DEMA(vars data, int period);
var DX(int period);
var EMA(vars data, int period);
var EMA(vars data, var alpha);
var HTDcPeriod(vars data);
var HTDcPhase(vars data);
var HTPhasor(vars data);
var HTSine(vars data);
var HTTrendline(vars data);
int HTTrendMode(vars data);
var KAMA(vars data, int period);
var LinearReg(vars data, int period);
var LinearRegAngle(vars data, int period);
var LinearRegIntercept(vars data, int period);
var LinearRegSlope(vars data, int period);
var MovingAverage(vars data, int period, int maType);
var MACD(vars data, int fast, int slow, int signal);
var MACDExt(vars data, int fast, int fastType, int slow, int slowType, int signal, int signalType);
var MACDFix(vars data, int signal);
var MAMA(vars data, var fastLimit, var slowLimit);
var MovingAverageVariablePeriod(vars data, vars periods, int minPeriod, int maxPeriod, int maType);
var MaxVal(vars data, int period);
int MaxIndex(vars data, int period);
var MedPrice();
var MidPoint(vars data, int period);
var MidPrice(int period);
var MinVal(vars data, int period);
int MinIndex(vars data, int period);
var MinMax(vars data, int period);
int MinMaxIndex(vars data, int period);
var MinusDI(int period);
var MinusDI(vars open, vars high, vars low, vars close, int period);
var MinusDM(int period);
var MinusDM(vars open, vars high, vars low, vars close, int period);
var Mom(vars data, int period);
var NATR(int period);
var PlusDI(int period);
var PlusDI(vars open, vars high, vars low, vars close, int period);
var PlusDM(int period);
var PlusDM(vars open, vars high, vars low, vars close, int period);
var PPO(vars data, int fast, int slow, int maType);
var ROC(vars data, int period);
var ROCP(vars data, int period);
var ROCR(vars data, int period);
var ROCL(vars data, int period);
var ROCR100(vars data, int period);
var RSI(vars data, int period);
var SMA(vars data, int period);
var StdDev(vars data, int period);
var Stoch(int fastK, int slowK, int slowKType, int slowD, int slowDType);
var Stoch(vars open, vars high, vars low, vars close, int fastK, int slowK, int slowKType, int slowD,
          int slowDType);
var StochF(int fastK, int fastD, int fastDType);
var StochRSI(vars data, int period, int fastK, int fastD, int fastDType);
var Sum(vars data, int period);
var T3(vars data, int period, var vFactor);
var TEMA(vars data, int period);
var TrueRange();
var Trima(vars data, int period);
var Trix(vars data, int period);
var TSF(vars data, int period);
var TypPrice();
var UltOsc(int period1, int period2, int period3);
var Variance(vars data, int period);
var WCLPrice();
var WillR(int period);
var WMA(vars data, int period);

// Candle patterns: 100 bullish, -100 bearish, 0 none.
int CDL2Crows();
int CDL3BlackCrows();
int CDL3Inside();
int CDL3LineStrike();
int CDL3Outside();
int CDL3StarsInSouth();
int CDL3WhiteSoldiers();
int CDLAbandonedBaby(var penetration);
int CDLAdvanceBlock();
int CDLBeltHold();
int CDLBreakaway();
int CDLClosingMarubozu();
int CDLConcealBabysWall();
int CDLCounterAttack();
int CDLDarkCloudCover(var penetration);
int CDLDoji();
int CDLDojiStar();
int CDLDragonflyDoji();
int CDLEngulfing();
int CDLEveningDojiStar(var penetration);
int CDLEveningStar(var penetration);
int CDLGapSideSideWhite();
int CDLGravestoneDoji();
int CDLHammer();
int CDLHangingMan();
int CDLHarami();
int CDLHaramiCross();
int CDLHignWave();
int CDLHikkake();
int CDLHikkakeMod();
int CDLHomingPigeon();
int CDLIdentical3Crows();
int CDLInNeck();
int CDLInvertedHammer();
int CDLKicking();
int CDLKickingByLength();
int CDLLadderBottom();
int CDLLongLeggedDoji();
int CDLLongLine();
int CDLMarubozu();
int CDLMatchingLow();
int CDLMatHold(var penetration);
int CDLMorningDojiStar(var penetration);
int CDLMorningStar(var penetration);
int CDLOnNeck();
int CDLPiercing();
int CDLRickshawMan();
int CDLRiseFall3Methods();
int CDLSeperatingLines();
int CDLShootingStar();
int CDLShortLine();
int CDLSpinningTop();
int CDLStalledPattern();
int CDLStickSandwhich();
int CDLTakuri();
int CDLTasukiGap();
int CDLThrusting();
int CDLTristar();
int CDLUnique3River();
int CDLUpsideGap2Crows();
int CDLXSideGap3Methods();

var AC(vars data);
var ADO();
var AGC(vars data, var alpha);
var AGC(vars data, int period);
var ALMA(vars data, int period, int sigma, var offset);
var ALMA(vars data, int period);
var AO(vars data);
var ATRS(int period);
var Alligator(vars data);
var BBOsc(vars data, int period, var nbDev, int maType);
var Butterworth(vars data, int period);
var CGOsc(vars data, int period);
var CI(int period);
var ChandelierLong(int period, var factor);
var ChandelierShort(int period, var factor);
var Chikou(int shift);
var Coral(vars data);
var DCOsc(vars data, int period);
var DChannel(int period);
var DPO(vars data, int period);
var Decycle(vars data, int period);
var FIR3(vars data);
var FIR4(vars data);
var FIR6(vars data);
var Fisher(vars data);
var FisherInv(vars data);
var FisherN(vars data, int period);
var FractalDimension(vars data, int period);
var FractalHigh(vars data, int period);
var FractalLow(vars data, int period);
var HAClose();
var HAHigh();
var HALow();
var HAOpen();
var HH(int period, int offset);
var HMA(vars data, int period);
var HighPass2(vars data, int period);
var Hurst(vars data, int period);
var IBS();
var Ichimoku(int tenkan, int kijun, int senkou, int offset);
var Keltner(vars data, int period, var factor);
var LL(int period, int offset);
var Laguerre(vars data, var alpha);
var MMI(vars data, int period);
var Moment(vars data, int n, int k);
var Normalize(vars data, int period);
int NumInRange(vars lows, vars highs, var lo, var hi, int n);
int NumRiseFall(vars data, int n);
int NumWhiteBlack(var body, int offset, int n);
var ProfitFactor(vars data, int n);
var RVI(int period);
var Roof(vars data, int cutLow, int cutHigh);
var SAR(var step, var lo, var hi);
var SIROC(vars data, int period, int smoothing);
var SMom(vars data, int period, int cutoff);
var ShannonEntropy(vars data, int n, int patternSize);
var ShannonGain(vars data, int n);
var Smooth(vars data, int period);
var Spearman(vars data, int n);
var StochEhlers(vars data, int period, int cutLow, int cutHigh);
var TSI(vars data, int period);
var UO(vars data, int period);
var Volatility(vars data, int n);
var VolatilityC(int period, int smoothing);
var VolatilityMM(vars data, int period, int smoothing);
var ZMA(vars data, int period);
var ZigZag(vars data, var depth, int length, int colour);
var ccyStrength(string currency);
void ccySet(var strength);
void ccyReset();
string ccyMin();
string ccyMax();
var dayClose(int zone, int n);
var dayHigh(int zone, int n);
var dayLow(int zone, int n);
var dayOpen(int zone, int n);
var dayPivot(int zone, int n);
var genNoise();
var genSine(var period1, var period2);
var genSquare(var period1, var period2);
var move0(vars data, int n, int m, var percent);
var season0(vars data, int n, int m, int type);

// ---------------------------------------------------------------------------
// Registrations added later, in their order

int stridx(string name);
string strxid(int index);
var dnorm(var x, var mu, var sigma);
string strtr(TradeRecord* trade);
var CBI(vars data, int length, int runs, var threshold, int d1, int d2);
void panelMerge(int row, int column, int rows, int columns);
int dataCompress(int handle, string file, int fields);
string strcon(TradeRecord* trade);
string strcon(ContractEntry* entry);
int NumUp(vars data, int n, var threshold);
int NumDn(vars data, int n, var threshold);
void* dataAppendRow(int handle, int fields);
var dmy(int yyyymmdd);
int ymd(var date);
var SumUp(vars data, int n);
var SumDn(vars data, int n);
var ConnorsRSI(vars data, int rsiPeriod, int streakPeriod, int rankPeriod);
ContractEntry* contractNext(int type, int expiry, var strike);
int contractCPD(int days);
var cpd(var at);
var cpdv(var percent);
int findIdx(vars data, int n, var value);
vars filter(vars data, int n, var* kernel);
vars renorm(vars data, int n, var sum);
int suspended();
int forAsset(int mode);
int forStatus(int mode);
var results(int how, int n);
var RSIS(vars data, int period);
int dataClip(int handle, int records);
string sftoa(var value, int digits);
var distribute(var* weights, var* values, int n, int m, var* caps);
var distribute(var* weights, var* values, int n, int m, var cap);
int orderCVD(void* rows, int count, var range);
void sortRank(var* ranks, var* data, int n);
var utm(var date);
string file_next(string pattern);
int orderUpdate(string name, int handle);
var Mode(vars data, int n, int steps);
int touch(vars a, vars b);
int touch(vars a, var v);
int ndow(int n);
int mapInit(int size);
void* mapPtr(int offset);
void panelFix(int rows, int columns);
int dataParseJSON(int handle, string keys, string file);
var modf(var x, var* ip);
ContractEntry* contractFind(int type, int days, var target, int field);
var SentimentLW(int period);
int priceRecord();
int file_appendfront(string name, void* data, int length);
var predictSeason(vars data, int n, int m, int type);
var predictMove(vars data, int n, int m, var percent);
var SentimentG(int period);
void assetSwitch(string name);
int contractRecord(string name, var minStrike, var maxStrike, int minDays, int maxDays);
void debuginfo(void* context);
int brokerAccount(string account, string text, var* balance, var* tradeValue, var* marginValue);
int comboLegs();
TradeRecord* comboLeg(int n);
var ER(vars data, int period);
var KAMA2(vars data, int erPeriod, int fastPeriod, int slowPeriod);
var VWAV(vars data, vars weights, int n);

// Registrations without a word in the runtime function table.
var abs(var x);
int abs(int x);
var max(var a, var b);
int max(int a, int b);
var min(var a, var b);
int min(int a, int b);
void watch(string text, ...);
int compareStrings(string a, string b);
int paraNumber(int signature, int count);

// ---------------------------------------------------------------------------
// C run-time functions of the compiler (no registration). `abs` is the
// registered one above.

var acos(var x);
var asin(var x);
var atan(var x);
var atan2(var y, var x);
var cos(var x);
var cosh(var x);
var exp(var x);
var fabs(var x);
int labs(int x);
var fmod(var x, var y);
var log(var x);
var log10(var x);
var pow(var x, var y);
var sin(var x);
var sinh(var x);
var tan(var x);
var tanh(var x);
var sqrt(var x);
var ceil(var x);
var floor(var x);
void* memcpy(void* dest, void* src, int size);
int memcmp(void* a, void* b, int size);
void* memset(void* dest, int c, int size);
string strcpy(string dest, string src);
string strcat(string dest, string src);
int strcmp(string a, string b);
int strlen(string text);
string strstr(string text, string part);
string strchr(string text, int c);
string strrchr(string text, int c);
int sprintf(string buffer, string format, ...);
int sscanf(string text, string format, ...);
string strtok(string text, string delimiters);
var atof(string text);
int atoi(string text);
void* malloc(int size);
void free(void* block);
void* realloc(void* block, int size);
int rand();
void srand(int s);
int printf(string format, ...);
void* __stdcall LoadLibrary(string name);
void* __stdcall GetProcAddress(void* library, string name);
void __stdcall Sleep(int ms);
void* __stdcall DefineApi(string definition);
