// Command-line parsing: options in a fixed test order, file names that select a
// script (or a history file that selects the "Chart" script), and the run
// request. Options that lack their value, or get a word that is no number
// (or a number beyond an int) for a number, are kept for the start to report. Passwords never appear on
// the command line.
#include "ui/command_line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ui/main_window.h"

namespace ui {

namespace {

constexpr size_t kMaxCommandText = 255;

// Options in the order they are tested. compare: characters compared with the
// word's start (0 = the option's full length); exact: the word must equal it.
enum class Opt { Asset, Shift, Hide, Diag, Quiet, DemoResume, Stay, Exe, Core, Cycle, Number,
                 Run, Train, Trade, Select, Edit, Account, Text };
struct OptionRow {
  const char* text;
  size_t compare;
  bool exact;
  Opt opt;
};
constexpr OptionRow kOptions[] = {
    {"-a", 2, false, Opt::Asset},       {"-w", 2, false, Opt::Shift},
    {"-h", 2, false, Opt::Hide},        {"-diag", 0, false, Opt::Diag},
    {"-quiet", 0, false, Opt::Quiet},   {"-dt", 0, false, Opt::DemoResume},
    {"-stay", 0, false, Opt::Stay},     {"-x", 0, true, Opt::Exe},
    {"-core", 0, false, Opt::Core},     {"-cycle", 0, false, Opt::Cycle},
    {"-i", 2, false, Opt::Number},      {"-run", 0, false, Opt::Run},
    {"-train", 0, false, Opt::Train},   {"-trade", 0, false, Opt::Trade},
    {"-s", 2, false, Opt::Select},      {"-e", 2, false, Opt::Edit},
    {"-c", 2, false, Opt::Account},     {"-d", 2, false, Opt::Text},
};

const OptionRow* findOption(const std::string& word) {
  for (const OptionRow& row : kOptions) {
    if (row.exact) {
      if (word == row.text) return &row;
      continue;
    }
    size_t n = row.compare ? row.compare : std::strlen(row.text);
    if (word.compare(0, n, row.text) == 0) return &row;
  }
  return nullptr;
}

struct ParseState {
  int request = 0;
  bool lastSelectionOk = false;
  bool accountGiven = false;
  bool assetGiven = false;
  bool runAsked = false;    // a run option, a script name or a history file was given
  bool runOption = false;   // "-run", "-train" or "-trade"
  bool nameGiven = false;   // a script or history file name
  int numberSlot = 0;
};

// A whole decimal int with an optional sign.
bool isWholeNumber(const std::string& word) {
  size_t i = word[0] == '-' || word[0] == '+' ? 1 : 0;
  if (i >= word.size()) return false;
  for (; i < word.size(); ++i)
    if (word[i] < '0' || word[i] > '9') return false;
  return true;
}

// A word that is no option: a script name (optionally with a script or library
// extension) or a history file. A failed selection cancels the run request.
void takeFileName(MainWindow& w, std::string word, ParseState& s) {
  w.strategyFolder = "Strategy";
  w.fillScriptList();
  if (!word.empty() && word[0] == '"') word = word.size() >= 2 ? word.substr(1, word.size() - 2) : "";
  size_t dot = word.find('.');
  std::string ext = dot == std::string::npos ? "" : word.substr(dot + 1);
  bool ok;
  if (ext.empty() || ext == "c" || ext == "x" || ext == "dll" || ext == "so") {
    ok = w.scriptBox.selectPrefix(word.substr(0, dot)) >= 0;
  } else if (ext == "t1" || ext == "t6" || ext == "t8") {
    s.request = engine::kRunModeTest;
    s.runAsked = true;
    w.stay = true;
    w.commandText = word;
    ok = w.scriptBox.selectPrefix("Chart") >= 0;
  } else {
    return;  // some other file: passed over
  }
  s.lastSelectionOk = ok;
  s.runAsked = true;  // a name alone asks for a Test of it
  s.nameGiven = true;
  if (!ok) {
    s.request = kRequestNone;
    w.missingScript = word;
  }
}

}  // namespace

int parseCommandWords(MainWindow& w, const std::vector<std::string>& words) {
  ParseState s;
  w.unknownOptions.clear();
  w.missingScript.clear();
  w.missingAsset.clear();
  w.optionFaults.clear();
  w.unlistedAsset.clear();
  for (int i = 0; i < 4; ++i) w.commandNumbers[i] = 0;
  std::string account;
  // The word after an option: its value. A missing one (the option is the
  // last word) is kept as a fault, and so is a number option's value that is
  // no whole number; either gives "".
  auto value = [&](size_t& i) {
    if (i + 1 >= words.size() || words[i + 1].empty()) {
      w.optionFaults.push_back(words[i] + " without a value");
      if (i + 1 < words.size()) ++i;
      return std::string();
    }
    return words[++i];
  };
  auto number = [&](size_t& i) {
    const std::string option = words[i];
    const std::string text = value(i);
    if (text.empty()) return 0;
    if (!isWholeNumber(text)) {
      w.optionFaults.push_back(option + " " + text + ": no number");
      return 0;
    }
    errno = 0;
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || n < INT_MIN || n > INT_MAX) {
      w.optionFaults.push_back(option + " " + text + ": out of range");
      return 0;
    }
    return static_cast<int>(n);
  };

  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.empty()) continue;
    const OptionRow* row = findOption(word);
    if (!row) {
      if (word[0] != '-')
        takeFileName(w, word, s);
      else
        w.unknownOptions.push_back(word);
      continue;
    }
    switch (row->opt) {
      case Opt::Asset:
        w.assetName = value(i);
        s.assetGiven = true;
        if (w.assetBox.selectPrefix(w.assetName) < 0) w.missingAsset = w.assetName;
        else w.missingAsset.clear();
        break;
      case Opt::Shift: w.shiftedWindow = true; break;
      case Opt::Hide: w.minimized = true; break;
      case Opt::Diag: w.diagnostics = true; break;
      case Opt::Quiet: w.quiet = true; break;
      case Opt::DemoResume: w.resumeDemoTrading = true; break;
      case Opt::Stay: w.stay = true; break;
      case Opt::Exe:
        w.compileOnly = true;
        s.request = engine::kRunModeTest;
        s.runAsked = true;
        break;
      case Opt::Core:
        w.coreNumber = number(i);
        w.stay = false;
        break;
      case Opt::Cycle: w.cycleNumber = number(i); break;
      case Opt::Number:
        w.commandNumbers[s.numberSlot] = number(i);
        if (s.numberSlot < 4) ++s.numberSlot;
        break;
      case Opt::Run:
      case Opt::Train:
      case Opt::Trade:
        s.request = row->opt == Opt::Run ? engine::kRunModeTest : row->opt == Opt::Train ? engine::kRunModeTrain : engine::kRunModeTrade;
        s.runAsked = true;
        s.runOption = true;
        break;
      case Opt::Select: s.request = kRequestSelect; break;
      case Opt::Edit: s.request = kRequestEdit; break;
      case Opt::Account:
        account = value(i);
        w.accountName = account;
        s.accountGiven = true;
        break;
      case Opt::Text: w.commandText = value(i); break;
    }
  }

  if (s.lastSelectionOk && s.request == kRequestNone) {
    s.request = engine::kRunModeTest;
    w.stay = true;
  }
  w.commandRunCancelled = s.runAsked && s.request == kRequestNone;
  w.runWithoutScript = s.runOption && !s.nameGiven;
  int result = s.request;
  if (s.request != kRequestNone) {
    w.scriptName = w.scriptBox.text();
    // A remembered asset that this folder's asset list lacks leaves the run
    // without an asset of the window; kept to be named if the run finds no bars.
    if (!s.assetGiven && w.assetBox.text().empty() && w.assetBox.findExact(w.assetName) < 0)
      w.unlistedAsset = w.assetName;
    w.assetName = w.assetBox.text();
    if (s.request == kRequestSelect) result = kRequestNone;
    if (s.request == kRequestEdit) {
      result = kRequestNone;
      w.openInEditor(w.buildScriptPath(), "");
    }
  } else {
    w.scriptBox.selectPrefix(w.scriptName);
    if (w.assetBox.selectPrefix(w.assetName) < 0) {
      w.assetName = "EUR/USD";
      w.assetBox.selectPrefix(w.assetName);
    }
  }
  if (s.accountGiven) {
    // Only the account of that name: another one's login must never stand in.
    const int index = w.accountBox.findExact(account);
    if (index < 0) {
      w.unknownAccount = account;
    } else {
      w.accountBox.select(index);
      w.applyAccountChoice();
    }
  }
  return result;
}

std::string commandOptionList() {
  return "-run, -train, -trade <script>, -a <asset>, -c <account>, -diag, -quiet, -stay, -x (compile only), "
         "-s (select only), -e (edit), -d <text>, -i <number>, -w, -dt, -h (hidden), -core <n>, -cycle <n>";
}

int parseCommandLine(MainWindow& w, const std::string& text) {
  std::string copy = text.substr(0, kMaxCommandText);
  std::vector<std::string> words;
  size_t p = 0;
  while (p < copy.size()) {
    while (p < copy.size() && copy[p] == ' ') ++p;
    size_t e = copy.find(' ', p);
    if (e == std::string::npos) e = copy.size();
    if (e > p) words.push_back(copy.substr(p, e - p));
    p = e;
  }
  return parseCommandWords(w, words);
}

}  // namespace ui
