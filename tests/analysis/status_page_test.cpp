// The HTML status page of a fixture live state, built from the shipped
// templates: a strict HTML check, escaping of every text that is not the
// script's own page text, the trade rows, the template and retry rules, and
// the periodic refresh.
#include "analysis/status_page.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "analysis/live_drawdown.h"
#include "analysis/plot_store.h"
#include "engine/assets/asset_record.h"
#include "tests/analysis/analysis_fixture.h"
#include "tests/analysis/html_check.h"
#include "tests/analysis/recording_chart.h"

namespace analysis {
namespace {

const char* const kInjected = "<script>alert('x')</script>";
const char* const kPage = "Log/Trend.htm";

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

class StatusPageTest : public AnalysisFixture {
 protected:
  void SetUp() override {
    AnalysisFixture::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    unsetenv("DISPLAY");  // a chart shown here never starts a viewer
    const std::string source = std::string(TAVRO_TEST_SRC_DIR) + "/../../runtime/Source/";
    for (const char* name : {"status.htm", "debug.htm", "tavro.css"})
      std::filesystem::copy_file(source + name, std::string("Source/") + name);
    g->RunState = engine::kRunTrade;
    g->ScriptName = "Trend";
    links.logName = "Log/Trend";
    links.now = 44200.5;  // 2021-01-04 12:00 UTC; the first page of the process fixes it
    links.status = "Trading";
  }

  StatusTrade openTrade() {
    StatusTrade t;
    t.name = "EUR/USD:Trend:L1234";
    t.id = 1234;
    t.lots = 2;
    t.entryTime = 44199.75;
    t.entryPrice = 1.2;
    t.price = 1.21;
    t.stop = 1.19;
    t.target = 1.25;
    t.targetProfit = 100;
    t.profit = 20;
    t.unitsFactor = 1000;
    t.pip = 0.0001;
    return t;
  }

  StatusTrade pendingTrade() {
    StatusTrade t;
    t.name = "EUR/USD:Trend:S55";
    t.id = 55;
    t.lots = 1;
    t.pending = true;
    t.entryLimit = 1.18;
    t.entryPrice = 1.2;
    return t;
  }

  std::string page() { return readFile(kPage); }

  // Enough bars and an asset for a chart of the run.
  void chartableRun() {
    g->MaxBars = 100;
    g->CurrentBar = 50;
    links.assetName = "EUR/USD";
    g->CurrentAsset = &asset;
  }
  // The files of the charts made, in order.
  std::vector<std::string> chartFiles() {
    std::vector<std::string> files;
    for (const auto& c : recorder.charts()) files.insert(files.end(), c->files.begin(), c->files.end());
    return files;
  }
  // The calls to the run links other than the asset selection.
  std::vector<std::string> callsBesideAssets() {
    std::vector<std::string> calls;
    for (const std::string& c : links.calls)
      if (c.rfind("selectAsset", 0) != 0) calls.push_back(c);
    return calls;
  }
  void TearDown() override {
    g->CurrentAsset = nullptr;
    resetPlots();
    freePlotBuffers();
    AnalysisFixture::TearDown();
  }

  TempProgramFolder folder;
  charts::RecordingCharts recorder;
  engine::AssetRecord asset{};
};

// A live state whose names, messages and texts carry an injected script: the
// page passes the strict check, holds no script element, shows the injected
// texts escaped and the script's own page text as it is.
TEST_F(StatusPageTest, LivePageValidatesAndEscapesInjectedTexts) {
  StatusTrade injected = openTrade();
  injected.name = std::string("EUR/USD:") + kInjected;
  links.statusTradeList = {injected, pendingTrade()};
  links.messages = {"Login Broker", std::string("!Broker says ") + kInjected + " & more"};
  links.status = std::string("Trading ") + kInjected;
  g->InfoText = kInjected;
  links.pageText = "<b>mine</b>";
  links.reportText = std::string("\nNote ") + kInjected;
  g->RunBars = 100;
  chartableRun();
  g->Stats.WinCount = 1;
  g->Stats.GrossWin = 10;
  writeFile("Log/Trend.png", "image");
  writeStatusPage("status");

  const std::string html = page();
  ASSERT_FALSE(html.empty());
  const std::vector<std::string> faults = checkHtml(html);
  EXPECT_TRUE(faults.empty()) << faults.front();
  EXPECT_EQ(lower(html).find("<script"), std::string::npos);
  const std::string escaped = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;";
  for (const std::string& shown :
       {"<b>EUR/USD:" + escaped + "</b>", "!Broker says " + escaped + " &amp; more<br>",
        "System State:  Trading " + escaped + "<br>", escaped + "<br>", "\nNote " + escaped})
    EXPECT_NE(html.find(shown), std::string::npos) << shown;
  EXPECT_NE(html.find("<p><b>mine</b></p><br>"), std::string::npos);
  EXPECT_NE(html.find("<p><img src=\"Trend.png\"></p>"), std::string::npos);
  EXPECT_NE(html.find("\n<pre>Trade Trend"), std::string::npos);
  EXPECT_EQ(chartFiles(), std::vector<std::string>{"Log/Trend.png"});
  EXPECT_EQ(callsBesideAssets(), std::vector<std::string>{"evaluate Stats inEvaluate"});
  EXPECT_EQ(readFile("Log/tavro.css"), readFile("Source/tavro.css"));
}

// The page in order: template head, heading, times, state, messages, trade
// table head, rows (real trades first, phantom trades in italics after them),
// the template's end.
TEST_F(StatusPageTest, PageLayoutAndTradeRows) {
  StatusTrade phantom = openTrade();
  phantom.name = "EUR/USD:Trend:L7";
  phantom.phantom = true;
  phantom.id = 0;
  links.statusTradeList = {phantom, openTrade(), pendingTrade()};
  links.messages = {"Line one"};
  writeStatusPage("status");
  const std::string html = page();
  EXPECT_TRUE(checkHtml(html).empty());
  const std::string head = readFile("Source/status.htm").substr(0, readFile("Source/status.htm").find("<body>") + 6);
  EXPECT_EQ(html.substr(0, head.size()), head);
  EXPECT_NE(html.find("<body>\n<h1>Trend Trading Status</h1>"
                      "\nSystem Start: 01-04 12:00 UTC (12:00 Local)<br>"
                      "Last Update:  01-04 12:00 UTC (12:00 Local)<br>"
                      "System State:  Trading<br><br>"
                      "\n<table border=\"1\" cellspacing=\"0\"><tr><td>Line one<br></td></tr></table><br>"
                      "\n<table class=\"trades\">"),
            std::string::npos);
  const std::string open =
      "\n<tr><td><b>EUR/USD:Trend:L1234</b></td><td>1234</td><td>2</td><td>01-03 18:00</td><td>1.2000</td>"
      "<td>1.2100</td><td>1.1900</td><td> - - - - </td><td>1.2500</td><td>100$</td><td>20.00$</td>"
      "<td>100.0p</td></tr>";
  const std::string pending =
      "\n<tr><td><b>EUR/USD:Trend:S55</b></td><td>55</td><td>1</td><td> - - - - </td><td>1.1800</td>"
      "<td>1.2000</td><td> - - - - </td><td> - - - - </td><td> - - - - </td><td> - - - - </td>"
      "<td> - - - - </td><td> - - - - </td></tr>";
  const std::string phantomRow =
      "\n<tr><td><i><b>EUR/USD:Trend:L7</b></i></td><td> - - - - </td><td><i>2</i></td>"
      "<td><i>01-03 18:00</i></td><td><i>1.2000</i></td><td><i>1.2100</i></td><td><i>1.1900</i></td>"
      "<td> - - - - </td><td><i>1.2500</i></td><td><i>100$</i></td><td><i>20.00$</i></td>"
      "<td><i>100.0p</i></td></tr>";
  const size_t rows = html.find(open);
  ASSERT_NE(rows, std::string::npos);
  EXPECT_EQ(html.compare(rows + open.size(), pending.size() + phantomRow.size(), pending + phantomRow), 0);
  EXPECT_EQ(html.compare(rows + open.size() + pending.size() + phantomRow.size(), 8, "</table>"), 0);
  // No report in a live run without test bars; the page ends as the template does.
  EXPECT_EQ(html.find("<pre>"), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 16), "</body>\n</html>\n");
}

// A pool trade shows its further pool lots and no stop or expected profit.
TEST_F(StatusPageTest, PoolTradeRow) {
  StatusTrade pool = openTrade();
  pool.pool = true;
  pool.extraPoolLots = 3;
  links.statusTradeList = {pool};
  writeStatusPage("status");
  EXPECT_NE(page().find("<td>2(+3)</td><td>01-03 18:00</td><td>1.2000</td><td>1.2100</td><td> - - - - </td>"
                        "<td> - - - - </td><td>1.2500</td><td> - - - - </td><td>20.00$</td>"),
            std::string::npos);
}

// Without trades the table holds its head only; a later page of the process
// keeps the first start time.
TEST_F(StatusPageTest, NoTradesAndFixedStartTime) {
  writeStatusPage("status");
  links.now = 44201.25;  // 2021-01-05 06:00
  writeStatusPage(nullptr);
  const std::string html = page();
  EXPECT_TRUE(checkHtml(html).empty());
  EXPECT_NE(html.find("<th>Pips</th></tr>\n</table>"), std::string::npos);
  EXPECT_NE(html.find("System Start: 01-04 12:00 UTC (12:00 Local)<br>Last Update:  01-05 06:00 UTC (06:00 Local)"),
            std::string::npos);
}

// A missing template, or one without "<body>", "</table>" and "</body>" in
// this order, writes nothing.
TEST_F(StatusPageTest, BadTemplatesWriteNothing) {
  writeStatusPage("missing");
  writeStatusPage(nullptr);
  EXPECT_FALSE(std::filesystem::exists(kPage));
  writeFile("Source/broken.htm", "<html><body></body></html>");
  writeStatusPage("broken");
  writeFile("Source/broken.htm", "<html></table><body></body></html>");
  writeStatusPage("broken");
  EXPECT_FALSE(std::filesystem::exists(kPage));
}

// After ten page files in a row that could not be written, the page stays as
// it is until the template is read again; the first failure is reported.
TEST_F(StatusPageTest, RetriesEndUntilTheNextTemplateRead) {
  std::filesystem::create_directory(kPage);  // the page name is taken by a folder
  writeStatusPage("status");
  for (int i = 0; i < 9; i++) writeStatusPage(nullptr);
  std::filesystem::remove(kPage);
  writeStatusPage(nullptr);
  EXPECT_FALSE(std::filesystem::exists(kPage));
  writeStatusPage("status");
  EXPECT_TRUE(std::filesystem::exists(kPage));
  EXPECT_EQ(printed(), "\nError 062: Can't write Log/Trend.htm (Is a directory)");
}

// The refresh writes the first page of a live run from the "debug" template,
// then the page once a minute; a test run refreshes the chart instead, and a
// skip request does neither.
TEST_F(StatusPageTest, RefreshOfLiveAndTestRuns) {
  chartableRun();
  writeFile("Source/debug.htm", "<html><body><table></table>DEBUG</body></html>");
  refreshStatusOutput();
  EXPECT_TRUE(g->DataFlags & engine::kDataStatusPage);
  EXPECT_NE(page().find("DEBUG"), std::string::npos);
  std::filesystem::remove(kPage);
  refreshStatusOutput();
  EXPECT_NE(page().find("DEBUG"), std::string::npos);

  g->RunState = engine::kRunTest;
  refreshStatusOutput();
  g->StatusFlags |= engine::kStatusRunOn;
  refreshStatusOutput();
  // Two live pages with their chart images, then the chart of the test run
  // shown (as the image, without a chart window); a step of a replay adds no
  // "Chart..." line to the message list.
  EXPECT_EQ(chartFiles(), (std::vector<std::string>{"Log/Trend.png", "Log/Trend.png", "Log/Trend.png"}));
  EXPECT_EQ(printed(), "");
}

// A test run that always writes images asks for the page and gets the report,
// without a new chart image.
TEST_F(StatusPageTest, TestRunWithImagesGetsTheReport) {
  g->RunState = engine::kRunTest;
  g->PlotMode = engine::kPlotImage;
  g->RunBars = 10;
  g->CurrentBar = 5;
  refreshStatusOutput();
  const std::string html = page();
  EXPECT_TRUE(checkHtml(html).empty());
  EXPECT_NE(html.find("\n<pre>Test Trend"), std::string::npos);
  EXPECT_EQ(html.find("Last Update"), std::string::npos);
  EXPECT_EQ(links.calls, std::vector<std::string>{"evaluate Stats inEvaluate"});
}

TEST(HtmlEscapeTest, ReplacesMarkupCharacters) {
  EXPECT_EQ(htmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(htmlEscape("plain 1.2000"), "plain 1.2000");
}

// The checker itself finds the faults it is there for.
TEST(HtmlCheckTest, FindsFaults) {
  EXPECT_TRUE(checkHtml("<html><body><p>a &amp; b<br></p></body></html>").empty());
  for (const char* bad : {"<html><body><p>a < b</p></body></html>", "<html><body><b><i>x</b></i></body></html>",
                          "<html><body><p><pre>x</pre></p></body></html>", "<html><body><script>x</script></body></html>",
                          "<html><body>a & b</body></html>", "<html><body><td>x</td></body></html>",
                          "<html><body><br></br></body></html>", "<html><body><div></body></html>"})
    EXPECT_FALSE(checkHtml(bad).empty()) << bad;
}

}  // namespace
}  // namespace analysis
