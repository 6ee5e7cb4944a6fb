// The registrations of the script functions: counts and overload numbers
// against the list scripts and strategy libraries rely on, the whole
// registration order and the runtime function table word by word, the hosts
// bound for built functions, and the stand-ins of functions not built yet.
#include "engine/linkage/script_registrations.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/plot_functions.h"
#include "bindings/script_function_hosts.h"
#include "engine/core/flags.h"
#include "engine/core/script_time.h"
#include "engine/linkage/script_callbacks.h"
#include "engine/linkage/shared_memory.h"
#include "linkage_test_support.h"
#include "scriptlib/data/datasets.h"
#include "scriptlib/indicators/moving_averages.h"
#include "scriptlib/indicators/ranges_bands.h"
#include "scriptlib/indicators/signal_tests.h"
#include "scriptlib/math/matrices.h"
#include "scriptlib/math/portfolio.h"
#include "scriptlib/system/system_functions.h"
#include "scriptlib/system/system_hooks.h"

using namespace engine;

namespace {

// Checks the list of script functions against fixed expectations and against the three places it
// feeds: the runtime function table, the host addresses and the registrations the compiler
// receives. A row is known by its index, and by its name with an overload number;
// findScriptRegistration leads from the second to the first, and scriptFunctionHost from the index
// to the address. The attached hosts are shared by all tests of the process, so SetUp attaches
// them anew, and a test that swaps some puts them back.
class RegistrationTest : public linkage_test::LinkageTest {
 protected:
  void SetUp() override {
    // The hosts come first, because the base SetUp fills the runtime table, whose words are
    // expected to equal the host addresses.
    attachScriptFunctions();
    LinkageTest::SetUp();
  }
  // The overload is the number the compiler gives, not the place among the forms: the second form
  // of ltow is asked for as 2. A pair that isn't registered gives null, so a comparison fails
  // instead of using a negative index.
  static void* host(const char* name, int overload = 0) {
    const int i = findScriptRegistration(name, overload);
    return i < 0 ? nullptr : scriptFunctionHost(i);
  }
  static uint32_t word(int i) { return runtimeFunctionTable().word[i]; }
  // A table word has 32 bits, so the address is cut to the same width before the two are compared.
  static uint32_t wordOf(void* address) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
  }
};

// Collects the overload numbers of each name in a set; a second insertion of the same number
// fails, which exposes a pair registered twice.
TEST_F(RegistrationTest, CountsNamesAndOverloadNumbers) {
  std::map<std::string, std::set<int>> forms;
  int overloaded = 0;
  for (int i = 0; i < kScriptRegistrations; ++i) {
    const ScriptRegistration& r = scriptRegistration(i);
    EXPECT_TRUE(forms[r.name].insert(r.overload).second) << r.name << " " << r.overload;
    overloaded += r.overload != 0;
  }
  // The two counts add up to the 562 rows: 504 + 58. As no pair occurs twice, the 504 rows with
  // number 0 have different names, so each name has exactly one base form. The 58 are the 52 names
  // in the list below with one further form each, plus 2 for contract and 1 each for contractDays,
  // ifelse, matSet and dataParse.
  EXPECT_EQ(forms.size(), 504u);
  EXPECT_EQ(overloaded, 58);

  // Every name with further forms, with their numbers: a further form has the
  // number the compiler gives it (the overload keys stored before it).
  const std::map<std::string, std::set<int>> expected = {
      {"is", {0, 1}}, {"set", {0, 1}}, {"reset", {0, 1}}, {"contract", {0, 2, 3, 4}},
      {"contractDays", {0, 1, 2}}, {"contractPrice", {0, 1}}, {"contractPosition", {0, 1}},
      {"panel", {0, 2}}, {"market", {0, 2}}, {"date", {0, 1}}, {"tod", {0, 1}},
      {"ltod", {0, 2}}, {"tow", {0, 1}}, {"ltow", {0, 2}}, {"wdate", {0, 1}},
      {"strdate", {0, 2}}, {"file_append", {0, 2}}, {"dataSet", {0, 2}},
      {"adviseLong", {0, 2}}, {"adviseShort", {0, 2}}, {"random", {0, 1}}, {"sign", {0, 2}},
      {"ifelse", {0, 2, 3}}, {"clamp", {0, 2}}, {"between", {0, 2}}, {"crossOver", {0, 2}},
      {"crossUnder", {0, 2}}, {"crossOverF", {0, 2}}, {"crossUnderF", {0, 2}},
      {"matSet", {0, 1, 3}}, {"markowitz", {0, 2}}, {"LowPass", {0, 2}}, {"Spectrum", {0, 2}},
      {"ATR", {0, 2}}, {"EMA", {0, 2}}, {"MinusDI", {0, 2}}, {"MinusDM", {0, 2}},
      {"PlusDI", {0, 2}}, {"PlusDM", {0, 2}}, {"Stoch", {0, 2}}, {"AGC", {0, 2}},
      {"ALMA", {0, 2}}, {"dataParse", {0, 2, 4}}, {"strcon", {0, 1}}, {"enterLong", {0, 2}},
      {"enterShort", {0, 2}}, {"second", {0, 2}}, {"distribute", {0, 2}}, {"touch", {0, 2}},
      {"abs", {0, 2}}, {"max", {0, 2}}, {"min", {0, 2}}};
  // A name that has several forms but is not in the list is compared with {0} and fails, so a new
  // overload must be entered above with its number.
  for (const auto& [name, numbers] : forms)
    if (numbers.size() > 1 || expected.count(name))
      EXPECT_EQ(numbers, expected.count(name) ? expected.at(name) : std::set<int>{0}) << name;
}

// Rows that libraries rely on: the index of a function in the runtime table
// is its place in the registration order.
TEST_F(RegistrationTest, RuntimeTableWordsFollowTheRegistrationOrder) {
  // The rows include the edges: 552 is the last registration with a word in the runtime table, 553
  // the first without one, and 561 the last of all. For the rows from 553 on, only the index is
  // checked.
  const struct {
    int index;
    const char* name;
    int overload;
  } rows[] = {{0, "print", 0},       {1, "msg", 0},        {2, "window", 0},
              {18, "is", 0},         {19, "is", 1},        {43, "enterLong", 0},
              {78, "year", 0},       {550, "ER", 0},       {551, "KAMA2", 0},
              {552, "VWAV", 0},      {553, "abs", 0},      {561, "paraNumber", 0}};
  for (const auto& row : rows) {
    EXPECT_EQ(findScriptRegistration(row.name, row.overload), row.index) << row.name;
    if (row.index < kRuntimeTableRegistrations)
      EXPECT_EQ(word(row.index), wordOf(scriptFunctionHost(row.index))) << row.name;
  }
  EXPECT_EQ(word(553), 0u);
  EXPECT_EQ(g->FunctionTable, &runtimeFunctionTable());
}

// The whole registration order, word by word: strategy libraries call the
// first 553 registrations through the runtime function table by index, and
// compiled scripts pair each further form with the key the compiler gives it,
// so a moved, dropped or inserted row breaks them. A further form is written
// as the name and its place among the name's further forms: "ltow (1)" is the
// first further form of ltow, whatever number the compiler gives it.
TEST_F(RegistrationTest, TheWholeRegistrationOrder) {
  // The pieces are joined into one text, so each has to keep its separator, up to the trailing
  // blank. A piece can also end inside an item: "file_append " goes on with "(1)", and without the
  // blank the form would be read as part of the name. A new function goes in at its exact place,
  // and the counts in the other tests change with it.
  const std::string order =
    "print, msg, window, keys, mouse, hit, progress, slider, sound, login, exec, quit, memory, "
    "wait, timer, lock, unlock, version, is, is (1), set, set (1), reset, reset (1), mode, xtest, "
    "ytest, checkLookBack, plot, plotBar, plotGraph, plotData, color, colorScale, price, "
    "priceOpen, priceClose, priceHigh, priceLow, priceSet, priceQuote, marketVal, marketVol, "
    "enterLong, enterShort, exitLong, exitShort, exitTrade, cancelTrade, forTrade, findTrade, "
    "contract, contract (1), contract (2), contract (3), contractUpdate, contractDays, "
    "contractDays (1), contractPrice, contractPrice (1), contractPosition, contractPosition (1), "
    "contractCheck, contractExercise, algo, asset, assetType, assetAdd, assetList, assetHistory, "
    "brokerAsset, brokerCommand, panel, panel (1), panelSet, panelGet, panelSave, panelLoad, "
    "year, month, week, day, dom, tdm, tom, dow, ldow, hour, lhour, minute, second, dst, workday, "
    "minutesAgo, minutesWithin, timeOffset, market, market (1), date, date (1), tod, tod (1), "
    "ltod, ltod (1), tow, tow (1), ltow (1), ltow, wdate, wdate (1), wdateBar, wdatef, frame, "
    "frameSync, loadStatus, saveStatus, getvar, putvar, strvar, strtext, strdate, strdate (1), "
    "strf, strx, strxc, strmid, strcount, strw, file_content, file_read, file_append, file_append "
    "(1), file_write, file_copy, file_delete, file_length, file_date, file_select, http_transfer, "
    "http_send, http_post, http_proxy, http_status, http_result, http_free, ftp_download, "
    "ftp_upload, ftp_getdate, ftp_stop, ftp_size, ftp_sent, ftp_timestamp, ftp_status, ftp_log, "
    "dataDownload, dataParse, dataSave, dataSaveCSV, dataLoad, dataNew, dataSort, dataMerge, "
    "dataAppend, dataFind, dataSet, dataSet (1), dataVar, dataInt, dataStr, optimize, loop, "
    "adviseLong, adviseLong (1), adviseShort, adviseShort (1), series, shift, rev, sortData, "
    "sortIdx, randomize, random, random (1), seed, roundto, cdf, qnorm, sign, sign (1), ifelse, "
    "ifelse (1), ifelse (2), clamp, clamp (1), between, between (1), peak, valley, crossOver, "
    "crossOver (1), crossUnder, crossUnder (1), rising, falling, concave, fuzzy, andF, orF, notF, "
    "aboveF, belowF, equalF, eq, betweenF, peakF, valleyF, risingF, fallingF, crossOverF, "
    "crossOverF (1), crossUnderF, crossUnderF (1), matrix, matTrans, matSet, matSet (1), matSet "
    "(2), matAdd, matSub, matMul, matScale, center, compress, normalize, scale, zscore, diff, "
    "predict, polyfit, polynom, frechet, verify, markowitz, markowitz (1), markowitzReturn, "
    "markowitzVariance, Gauss, Median, Percentile, PercentRank, DominantPeriod, DominantPhase, "
    "HighPass1, HighPass, LowPass, LowPass (1), BandPass, Spectrum, Spectrum (1), ADX, ADXR, "
    "Amplitude, APO, Aroon, AroonOsc, ATR, ATR (1), AvgPrice, BBands, Beta, BOP, CCI, CMO, "
    "Correlation, Covariance, DEMA, DX, EMA, EMA (1), HTDcPeriod, HTDcPhase, HTPhasor, HTSine, "
    "HTTrendline, HTTrendMode, KAMA, LinearReg, LinearRegAngle, LinearRegIntercept, "
    "LinearRegSlope, MovingAverage, MACD, MACDExt, MACDFix, MAMA, MovingAverageVariablePeriod, "
    "MaxVal, MaxIndex, MedPrice, MidPoint, MidPrice, MinVal, MinIndex, MinMax, MinMaxIndex, "
    "MinusDI, MinusDI (1), MinusDM, MinusDM (1), Mom, NATR, PlusDI, PlusDI (1), PlusDM, PlusDM "
    "(1), PPO, ROC, ROCP, ROCR, ROCL, ROCR100, RSI, SMA, StdDev, Stoch, Stoch (1), StochF, "
    "StochRSI, Sum, T3, TEMA, TrueRange, Trima, Trix, TSF, TypPrice, UltOsc, Variance, WCLPrice, "
    "WillR, WMA, CDL2Crows, CDL3BlackCrows, CDL3Inside, CDL3LineStrike, CDL3Outside, "
    "CDL3StarsInSouth, CDL3WhiteSoldiers, CDLAbandonedBaby, CDLAdvanceBlock, CDLBeltHold, "
    "CDLBreakaway, CDLClosingMarubozu, CDLConcealBabysWall, CDLCounterAttack, CDLDarkCloudCover, "
    "CDLDoji, CDLDojiStar, CDLDragonflyDoji, CDLEngulfing, CDLEveningDojiStar, CDLEveningStar, "
    "CDLGapSideSideWhite, CDLGravestoneDoji, CDLHammer, CDLHangingMan, CDLHarami, CDLHaramiCross, "
    "CDLHignWave, CDLHikkake, CDLHikkakeMod, CDLHomingPigeon, CDLIdentical3Crows, CDLInNeck, "
    "CDLInvertedHammer, CDLKicking, CDLKickingByLength, CDLLadderBottom, CDLLongLeggedDoji, "
    "CDLLongLine, CDLMarubozu, CDLMatchingLow, CDLMatHold, CDLMorningDojiStar, CDLMorningStar, "
    "CDLOnNeck, CDLPiercing, CDLRickshawMan, CDLRiseFall3Methods, CDLSeperatingLines, "
    "CDLShootingStar, CDLShortLine, CDLSpinningTop, CDLStalledPattern, CDLStickSandwhich, "
    "CDLTakuri, CDLTasukiGap, CDLThrusting, CDLTristar, CDLUnique3River, CDLUpsideGap2Crows, "
    "CDLXSideGap3Methods, AC, ADO, AGC, AGC (1), ALMA, ALMA (1), AO, ATRS, Alligator, BBOsc, "
    "Butterworth, CGOsc, CI, ChandelierLong, ChandelierShort, Chikou, Coral, DCOsc, DChannel, "
    "DPO, Decycle, FIR3, FIR4, FIR6, Fisher, FisherInv, FisherN, FractalDimension, FractalHigh, "
    "FractalLow, HAClose, HAHigh, HALow, HAOpen, HH, HMA, HighPass2, Hurst, IBS, Ichimoku, "
    "Keltner, LL, Laguerre, MMI, Moment, Normalize, NumInRange, NumRiseFall, NumWhiteBlack, "
    "ProfitFactor, RVI, Roof, SAR, SIROC, SMom, ShannonEntropy, ShannonGain, Smooth, Spearman, "
    "StochEhlers, TSI, UO, Volatility, VolatilityC, VolatilityMM, ZMA, ZigZag, ccyStrength, "
    "ccySet, ccyReset, ccyMin, ccyMax, dayClose, dayHigh, dayLow, dayOpen, dayPivot, genNoise, "
    "genSine, genSquare, move0, season0, stridx, strxid, dataParse (1), dataParse (2), dnorm, "
    "strtr, CBI, panelMerge, dataCompress, strcon, strcon (1), NumUp, NumDn, dataAppendRow, dmy, "
    "ymd, SumUp, SumDn, ConnorsRSI, contractNext, contractCPD, cpd, cpdv, findIdx, filter, "
    "renorm, suspended, forAsset, forStatus, results, RSIS, enterLong (1), enterShort (1), "
    "dataClip, sftoa, second (1), distribute, distribute (1), orderCVD, sortRank, utm, file_next, "
    "orderUpdate, Mode, touch, touch (1), ndow, mapInit, mapPtr, panelFix, dataParseJSON, modf, "
    "contractFind, SentimentLW, priceRecord, file_appendfront, predictSeason, predictMove, "
    "SentimentG, assetSwitch, contractRecord, debuginfo, brokerAccount, contractDays (2), "
    "comboLegs, comboLeg, ER, KAMA2, VWAV, abs, abs (1), max, max (1), min, min (1), watch, "
    "compareStrings, paraNumber";
  std::vector<std::pair<std::string, int>> expected;  // name, place among further forms
  std::size_t at = 0;
  // Cuts the text at each ", ". "print, msg" gives "print" from 0 to 5 and goes on at 7. The last
  // item ends at the end of the text, which puts `at` beyond it and ends the loop.
  while (at < order.size()) {
    std::size_t end = order.find(", ", at);
    if (end == std::string::npos) end = order.size();
    const std::string item = order.substr(at, end - at);
    // For "is (1)" the mark is found at 2: the name is "is", and stoi reads "1)" up to the
    // bracket, giving 1. An item without the mark is a base form with place 0.
    const std::size_t open = item.find(" (");
    expected.emplace_back(item.substr(0, open),
                          open == std::string::npos ? 0 : std::stoi(item.substr(open + 2)));
    at = end + 2;
  }
  // The loop below indexes `expected` by registration, so a different length has to end the test
  // here.
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kScriptRegistrations));

  std::map<std::string, std::set<int>> further;  // the compiler's numbers of each name's further forms
  // The numbers are gathered from all rows first, because the place of a form depends on its whole
  // set and a further form can stand before its base form, as with ltow.
  for (int i = 0; i < kScriptRegistrations; ++i)
    if (scriptRegistration(i).overload) further[scriptRegistration(i).name].insert(scriptRegistration(i).overload);
  for (int i = 0; i < kScriptRegistrations; ++i) {
    const ScriptRegistration& r = scriptRegistration(i);
    EXPECT_EQ(r.name, expected[i].first) << "registration " << i;
    int place = 0;
    if (r.overload) {
      const std::set<int>& numbers = further[r.name];
      // The set is sorted, so the place counts the numbers in ascending order, not in order of
      // registration. contract has {2, 3, 4}: number 3 is one step from the start and gets place
      // 2. dataParse has {2, 4}: number 4 gets place 2 as well.
      place = 1 + static_cast<int>(std::distance(numbers.begin(), numbers.find(r.overload)));
    }
    EXPECT_EQ(place, expected[i].second) << "registration " << i << " " << r.name;
    if (i < kRuntimeTableRegistrations)
      EXPECT_EQ(word(i), wordOf(scriptFunctionHost(i))) << "word " << i << " " << r.name;
  }
  EXPECT_EQ(word(kRuntimeTableRegistrations), 0u);
}

TEST_F(RegistrationTest, BuiltFunctionsReachTheirHosts) {
  EXPECT_EQ(host("msg"), reinterpret_cast<void*>(&scriptlib::msg));
  EXPECT_EQ(host("year"), reinterpret_cast<void*>(&engine::year));
  EXPECT_EQ(host("plot"), reinterpret_cast<void*>(&analysis::plot));
  EXPECT_EQ(host("mapPtr"), reinterpret_cast<void*>(&engine::mapPtr));
  EXPECT_EQ(host("compareStrings"), reinterpret_cast<void*>(&engine::compareStrings));
  // `is` and `reset` share one host with their second form.
  EXPECT_EQ(host("is", 1), host("is", 0));
  EXPECT_EQ(host("reset", 1), host("reset", 0));
  // Overloaded C++ names: each form is the matching function.
  EXPECT_EQ(host("date", 0), reinterpret_cast<void*>(static_cast<int (*)()>(&engine::date)));
  EXPECT_EQ(host("date", 1), reinterpret_cast<void*>(static_cast<int (*)(int)>(&engine::date)));
  // The cast picks one C++ function out of several of the same name; its signature has to fit the
  // form with this number. second has the forms 0 and 2, so 1 would find nothing.
  EXPECT_EQ(host("second", 2),
            reinterpret_cast<void*>(static_cast<double (*)(double)>(&engine::second)));
  EXPECT_EQ(host("ltow", 2), reinterpret_cast<void*>(static_cast<int (*)(int)>(&engine::ltow)));
  EXPECT_EQ(host("EMA", 2),
            reinterpret_cast<void*>(static_cast<double (*)(double*, double)>(&scriptlib::EMA)));
  EXPECT_EQ(host("dataSet", 2),
            reinterpret_cast<void*>(static_cast<void (*)(int, int, int, int)>(&scriptlib::dataSet)));
  EXPECT_EQ(host("ATR", 0), reinterpret_cast<void*>(static_cast<double (*)(int)>(&scriptlib::ATR)));
  EXPECT_EQ(host("crossOver", 2),
            reinterpret_cast<void*>(static_cast<int (*)(double*, double)>(&scriptlib::crossOver)));
  EXPECT_EQ(host("max", 2), reinterpret_cast<void*>(static_cast<int (*)(int, int)>(&scriptlib::max)));
  EXPECT_EQ(host("matSet", 1),
            reinterpret_cast<void*>(static_cast<MatrixRecord* (*)(MatrixRecord*, int, int, MatrixRecord*)>(
                &scriptlib::matSet)));
  EXPECT_EQ(host("markowitz", 2),
            reinterpret_cast<void*>(static_cast<double (*)(double*, double*, int, double)>(&scriptlib::markowitz)));

  // Called as compiled code calls them: cdecl words, a double in two.
  g->RunState = 0x55;
  // 0x55 contains both bits of 0x14, and the expected result is those bits, not 1.
  EXPECT_EQ(reinterpret_cast<int (*)(int)>(host("is"))(0x14), 0x14);
  // The argument is a day number with a fraction. The half day is 43200 seconds, a whole number of
  // minutes, so just the 7.25 seconds must remain. A double of this size resolves far less than a
  // microsecond of a day's time, well within the tolerance.
  EXPECT_NEAR(reinterpret_cast<double (*)(double)>(host("second", 2))(45000.5 + 7.25 / 86400), 7.25,
              0.001);
  EXPECT_NEAR(reinterpret_cast<double (*)(double)>(host("cdf"))(1.96), 0.975, 1e-4);
  EXPECT_EQ(reinterpret_cast<int (*)(int, int, int)>(host("between", 2))(2, 5, 3), 1);
  // Index 3 is the last element of a 2 by 2 matrix, so a host that set just the first one would
  // fail. The form returns the matrix it was given, which the test frees once.
  MatrixRecord* m = newMatrix(2, 2);
  EXPECT_EQ(reinterpret_cast<MatrixRecord* (*)(MatrixRecord*, double)>(host("matSet", 3))(m, 1.5), m);
  EXPECT_EQ(m->data[3], 1.5);
  freeMatrix(m);
}

TEST_F(RegistrationTest, StandInsReportOnceAndReturnZeroInTheCallersRegister) {
  const int panel = findScriptRegistration("panel", 0);
  const int panelSet = findScriptRegistration("panelSet", 0);
  // Every row has its host now: two are taken back to their stand-ins here,
  // as hosts that are not built would be, and all come back at the end.
  std::vector<void*> scriptHosts(kScriptRegistrations);
  std::vector<void*> ruleHosts(kRuleFunctions);
  for (int i = 0; i < kScriptRegistrations; ++i) scriptHosts[i] = scriptFunctionHost(i);
  for (int i = 0; i < kRuleFunctions; ++i) ruleHosts[i] = ruleFunctionHost(i);
  scriptHosts[panel] = scriptHosts[panelSet] = nullptr;
  attachScriptFunctionHosts(scriptHosts.data(), ruleHosts.data());
  ASSERT_FALSE(scriptFunctionBuilt(panel));
  ASSERT_FALSE(scriptFunctionBuilt(panelSet));
  EXPECT_TRUE(scriptFunctionBuilt(findScriptRegistration("msg", 0)));

  auto panelStandIn = reinterpret_cast<int (*)()>(scriptFunctionHost(panel));
  auto panelSetStandIn = reinterpret_cast<int (*)()>(scriptFunctionHost(panelSet));
  // Two calls of panel leave one line, and panelSet still prints its own: the report is remembered
  // for each function, not once for all.
  EXPECT_EQ(panelStandIn(), 0);
  EXPECT_EQ(panelStandIn(), 0);
  EXPECT_EQ(panelSetStandIn(), 0);
  EXPECT_EQ(window.lines, (std::vector<std::string>{"Error 063: panel not available yet",
                                                   "Error 063: panelSet not available yet"}));
  // A new compile lets them report again.
  fillRuntimeFunctionTable(1);
  // The third line shows that refilling the table with 1 cleared the memory of earlier reports.
  panelStandIn();
  EXPECT_EQ(window.lines.back(), "Error 063: panel not available yet");
  EXPECT_EQ(window.lines.size(), 3u);
  // The swapped hosts would outlast this test, so the real ones are attached again.
  attachScriptFunctions();
  EXPECT_TRUE(scriptFunctionBuilt(panel));
}

TEST_F(RegistrationTest, RegistrationWithTheCompiler) {
  registerScriptApi();
  // The loop reads the recorded registrations by index, so their number must be right before it
  // starts.
  ASSERT_EQ(compiler.registrations.size(), 562u);
  for (int i = 0; i < kScriptRegistrations; ++i) {
    EXPECT_EQ(compiler.registrations[i].name, scriptRegistration(i).name);
    EXPECT_EQ(compiler.registrations[i].overload, scriptRegistration(i).overload);
    EXPECT_EQ(compiler.registrations[i].address, scriptFunctionHost(i));
  }

  compiler.registrations.clear();
  registerRuleFunctions();
  ASSERT_EQ(compiler.registrations.size(), 3u);
  EXPECT_EQ(compiler.registrations[0].name, "eqF");
  EXPECT_EQ(compiler.registrations[1].name, "eq0");
  EXPECT_EQ(compiler.registrations[2].name, "belowF");
  // Rule files use the same belowF as scripts. The names eqF and eq0 have no row in the script
  // list, so there is no script host to compare them with.
  EXPECT_EQ(compiler.registrations[2].address, host("belowF"));
  for (const auto& r : compiler.registrations) EXPECT_EQ(r.overload, 0);
}

// `watch` and the other variadic functions read the layout that paraNumber
// recorded through the hook the binding installs; it is taken once.
TEST_F(RegistrationTest, VariadicFunctionsTakeTheRecordedLayout) {
  // The hook is called below, so a missing one has to end the test here.
  ASSERT_TRUE(scriptlib::systemHooks().callSignature);
  int count = 0;
  uint32_t signature = 0;
  EXPECT_FALSE(scriptlib::systemHooks().callSignature(&count, &signature));
  // The signature has three bits for each argument, the first in the lowest: 0x1B6 is 6 * 64 + 6 *
  // 8 + 6, three arguments of code 6, the code of a double.
  paraNumber(0x1B6, 3);
  EXPECT_TRUE(scriptlib::systemHooks().callSignature(&count, &signature));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(signature, 0x1B6u);
  // The layout is gone after one reading, so a later call that recorded nothing can't take that of
  // an earlier one.
  EXPECT_FALSE(scriptlib::systemHooks().callSignature(&count, &signature));
}

}  // namespace
