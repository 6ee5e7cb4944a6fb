// The HTML status page.
#include "analysis/status_page.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "analysis/chart_rendering.h"
#include "analysis/live_drawdown.h"
#include "analysis/number_format.h"
#include "analysis/output_files.h"
#include "analysis/page_templates.h"
#include "analysis/performance_report.h"
#include "analysis/run_links.h"
#include "analysis/run_progress.h"
#include "engine/core/dates.h"
#include "engine/state/global_state.h"
#include "platform/clock.h"
#include "platform/file_status.h"
#include "platform/folders.h"

namespace analysis {
namespace {

using engine::g;

constexpr int kPageRetries = 10;
// The most a page of another run is read to take its chart link off: a page
// holds a report and the open trades, far less; a larger file is left as it is.
constexpr int64_t kMaxPageSize = 64 << 20;
const char* const kEmptyCell = "<td> - - - - </td>";

std::string pageTemplate;  // the template read last
int retries = 0;           // page files that may still fail before the page stops
std::string startUtc, startLocal;
// The page being written; it replaces the old page only when complete.
std::unique_ptr<engine::FileRewrite> pageFile;
std::string pageText;  // what was written into it so far

// The last page of a Test that asks for it, kept until the run's results are
// in: the page up to its chart image (head) and from the template's
// "</body>" on (tail), and the version of the chart image of the page's name
// then (a later one is the image of the run).
struct KeptPage {
  bool kept = false;
  std::string name, image, head, tail;
  bool imageThere = false;
  platform::FileVersion imageVersion;
};
KeptPage keptPage;

// The page the last run wrote, by the version it left: a page at that name
// in another version is another run's (or another process's).
struct RunPage {
  bool known = false;
  std::string path;
  platform::FileVersion version;
};
RunPage runPage;

using engine::isTradeRun;

void write(const std::string& text) {
  if (!pageFile) return;
  pageFile->write(text);
  pageText += text;
}

// The chart image of a page: the page's name with ".png".
std::string pageImage(const std::string& page) { return page.substr(0, page.size() - 4) + ".png"; }

// The image link of a page.
std::string imageLink(const std::string& image) {
  return "<p><img src=\"" + htmlEscape(fileNameOf(image)) + "\"></p>";
}

// The report block of a page.
std::string reportBlock(const std::string& report) { return "\n<pre>" + htmlEscape(report) + "</pre>"; }

void keepPage(const std::string& name, const std::string& tail) {
  keptPage.kept = true;
  keptPage.name = name;
  keptPage.image = pageImage(name);
  keptPage.head = pageText;
  keptPage.tail = tail;
  keptPage.imageThere = platform::fileVersion(platform::convertPath(keptPage.image), &keptPage.imageVersion);
  takeWrittenReport();  // a report written before is not the run's last
}

void noteRunPage(const std::string& name) {
  runPage.path = platform::convertPath(name);
  runPage.known = platform::fileVersion(runPage.path, &runPage.version);
}

std::string localText(double utcOle, const char* format) {
  const std::time_t seconds = std::time_t(platform::unixFromOle(utcOle));
  struct tm t = {};
  if (const struct tm* local = std::localtime(&seconds)) t = *local;
  char text[64];
  strftime(text, sizeof text, format, &t);
  return text;
}

std::string number(const char* format, int value) {
  char text[32];
  snprintf(text, sizeof text, format, value);
  return text;
}

// One row of the trade table; cells of phantom trades in italics. Every cell
// text is escaped before it goes into the row.
std::string tradeRow(const StatusTrade& t) {
  std::vector<std::string> cells;  // empty entries become the empty cell
  cells.push_back("<b>" + htmlEscape(t.name) + "</b>");
  cells.push_back(t.id != 0 ? number("%i", t.id) : "");
  std::string lots = number("%i", t.lots);
  if (t.pool && t.extraPoolLots > 0) lots += "(+" + number("%i", t.extraPoolLots) + ")";
  cells.push_back(lots);
  if (t.pending) {
    cells.push_back("");
    cells.push_back(htmlEscape(formatPrice(t.entryLimit, t.priceMode)));
    cells.push_back(htmlEscape(formatPrice(t.entryPrice, t.priceMode)));
  } else {
    cells.push_back(engine::calendarText("%m-%d %H:%M", t.entryTime));
    cells.push_back(htmlEscape(formatPrice(t.entryPrice, t.priceMode)));
    cells.push_back(htmlEscape(formatPrice(t.price, t.priceMode)));
  }
  cells.push_back(!t.pool && t.stop != 0 ? htmlEscape(formatPrice(t.stop, t.priceMode)) : "");
  cells.push_back(t.trail != 0 ? htmlEscape(formatPrice(t.trail, t.priceMode)) : "");
  cells.push_back(t.target != 0 ? htmlEscape(formatPrice(t.target, t.priceMode)) : "");
  cells.push_back(!t.pool && t.stop != 0 ? htmlEscape(formatMoney(t.targetProfit)) : "");
  if (t.pending) {
    cells.push_back("");
    cells.push_back("");
  } else {
    cells.push_back(htmlEscape(formatMoney(t.profit)));
    const double divisor = t.unitsFactor * t.lots * t.pip;
    char pips[64];
    snprintf(pips, sizeof pips, "%.1fp", divisor != 0 ? t.profit / divisor : 0.0);
    cells.push_back(pips);
  }
  std::string row = "\n<tr>";
  for (const std::string& c : cells) {
    if (c.empty())
      row += kEmptyCell;
    else if (t.phantom)
      row += "<td><i>" + c + "</i></td>";
    else
      row += "<td>" + c + "</td>";
  }
  return row + "</tr>";
}

void writeHeader(RunLinks& links) {
  const double now = links.utcNow();
  write("\n<h1>" + htmlEscape(g->ScriptName ? g->ScriptName : "") + " Trading Status</h1>");
  if (startUtc.empty()) {
    startUtc = engine::calendarText("%m-%d %H:%M", now);
    startLocal = localText(now, "%H:%M");
  }
  write("\nSystem Start: " + startUtc + " UTC" + " (" + startLocal + " Local)<br>");
  if (isTradeRun())
    write("Last Update:  " + engine::calendarText("%m-%d %H:%M", now) + " UTC" + " (" + localText(now, "%H:%M") +
          " Local)<br>");
  write("System State:  " + htmlEscape(links.statusText()) + "<br>");
  if (drawdownText()[0]) write(htmlEscape(drawdownText()) + "<br>");
  if (g->InfoText && g->InfoText[0]) write(htmlEscape(g->InfoText) + "<br>");
  const std::string pageText = links.scriptPageText();
  if (!pageText.empty()) write("<p>" + pageText + "</p>");
  write("<br>");
  write("\n<table border=\"1\" cellspacing=\"0\"><tr><td>");
  for (const std::string& line : links.messageLines()) write(htmlEscape(line) + "<br>");
  write("</td></tr></table><br>");
}

void writeChartAndReport(RunLinks& links) {
  const std::string image = pageImage(links.logFileName() + ".htm");
  if (isTradeRun()) plotChart(image.c_str());
  if (fileExists(image)) write(imageLink(image));
  if (prepareReport()) write(reportBlock(reportTextSoFar()));
}

}  // namespace

std::string htmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void writeStatusPageText(const char* text) {
  if (text) write(text);
}

void writeStatusPage(const char* state) {
  if (state) {
    const char* text = copyStyleSheet(state);
    if (!text) {
      retries = 0;
      return;
    }
    pageTemplate = text;
    retries = kPageRetries;
  } else if (retries <= 0) {
    return;
  }
  const size_t body = pageTemplate.find("<body>");
  const size_t tableEnd = body == std::string::npos ? body : pageTemplate.find("</table>", body);
  const size_t bodyEnd = tableEnd == std::string::npos ? tableEnd : pageTemplate.find("</body>", tableEnd);
  if (bodyEnd == std::string::npos) return;

  RunLinks& links = runLinks();
  // The first failure after a written page is reported, the retries after it
  // silently.
  const std::string name = links.logFileName() + ".htm";
  pageFile = std::make_unique<engine::FileRewrite>((retries == kPageRetries ? "" : "#") + name);
  if (!pageFile->file()) {
    pageFile.reset();
    retries--;
    return;
  }
  pageText.clear();
  const size_t bodyStart = body + std::strlen("<body>");
  write(pageTemplate.substr(0, bodyStart));
  writeHeader(links);
  write(pageTemplate.substr(bodyStart, tableEnd - bodyStart));
  const std::vector<StatusTrade> trades = links.statusTrades();
  for (bool phantom : {false, true})
    for (const StatusTrade& t : trades)
      if (t.phantom == phantom) write(tradeRow(t));
  write(pageTemplate.substr(tableEnd, bodyEnd - tableEnd));
  const bool testPage = !isTradeRun() && (g->PlotMode & engine::kPlotImage);
  if (testPage) keepPage(name, pageTemplate.substr(bodyEnd));
  if (isTradeRun() || testPage) writeChartAndReport(links);
  write(pageTemplate.substr(bodyEnd));
  if (pageFile->commit()) {
    retries = kPageRetries;
    noteRunPage(name);
  } else {
    retries--;
  }
  pageFile.reset();
  pageText.clear();
}

void writeFinalStatusPage() {
  if (!keptPage.kept) return;
  keptPage.kept = false;
  std::string page = keptPage.head;
  platform::FileVersion version;
  const bool imageThere = platform::fileVersion(platform::convertPath(keptPage.image), &version);
  if (imageThere && (!keptPage.imageThere || !(version == keptPage.imageVersion))) page += imageLink(keptPage.image);
  const std::string report = takeWrittenReport();
  if (!report.empty()) page += reportBlock(report);
  page += keptPage.tail;
  engine::FileRewrite file((retries == kPageRetries ? "" : "#") + keptPage.name);
  if (file.file() && file.write(page) && file.commit()) {
    retries = kPageRetries;
    noteRunPage(keptPage.name);
  } else {
    retries--;
  }
}

void forgetRunPage() { runPage.known = false; }

void unlinkImageFromOtherRunsPage(const std::string& image) {
  const std::string png = ".png";
  if (isTradeRun() || image.size() <= png.size() || image.compare(image.size() - png.size(), png.size(), png) != 0)
    return;
  const std::string name = image.substr(0, image.size() - png.size()) + ".htm";
  const std::string path = platform::convertPath(name);
  platform::FileVersion version;
  if (!platform::fileVersion(path, &version)) return;
  if (runPage.known && runPage.path == path && runPage.version == version) return;
  std::string page;
  if (!platform::readRegularFile(path, &page, kMaxPageSize)) return;
  const std::string link = imageLink(image);
  const size_t at = page.find(link);
  if (at == std::string::npos) return;
  page.erase(at, link.size());
  engine::FileRewrite file(name);
  if (file.file() && file.write(page)) file.commit();
}

void refreshStatusOutput() {
  const bool image = (g->PlotMode & engine::kPlotImage) != 0;
  const bool tradingPage = isTradeRun() && !(g->RunState & engine::kRunShowChart);
  if ((image || tradingPage) && !(g->DataFlags & engine::kDataStatusPage)) {
    writeStatusPage("debug");
    g->DataFlags |= engine::kDataStatusPage;
    return;
  }
  if (g->StatusFlags & engine::kStatusRunOn) return;
  if (!image && !isTradeRun())
    refreshChart();
  else
    writeStatusPage(nullptr);
}

}  // namespace analysis
