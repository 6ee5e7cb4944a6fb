// Key strings: parsing into steps, and sending them through the platform's
// synthetic input with pauses and message pumps. The key text itself is never
// printed or logged: scripts type passwords with it.
#include "scriptlib/system/key_sender.h"

#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/clock.h"
#include "platform/input_state.h"
#include "platform/key_input.h"
#include "platform/system_version.h"
#include "scriptlib/system/system_functions.h"

namespace scriptlib {

namespace {

// keyNameCode searches these from the top and takes the first full match without regard to case.
// Two names may share a code, as "num+" and "plus" do with 0x6B.
struct KeyName {
  const char* name;
  int code;
};

// The key-name table: the names scripts write in brackets and their
// virtual-key codes (mouse buttons 1, 2, 4, 5, 6; wheel steps 0x9C to 0x9F).
constexpr KeyName kKeyNames[] = {
    {"num0", 0x60},     {"num1", 0x61},     {"num2", 0x62},      {"num3", 0x63},
    {"num4", 0x64},     {"num5", 0x65},     {"num6", 0x66},      {"num7", 0x67},
    {"num8", 0x68},     {"num9", 0x69},     {"num*", 0x6A},      {"num/", 0x6F},
    {"num+", 0x6B},     {"plus", 0x6B},     {"num-", 0x6D},      {"minusc-", 0x6D},
    {"num.", 0x6E},     {"numlk", 0x90},    {"scrlk", 0x91},     {"caps", 0x14},
    {"esc", 0x1B},      {"tab", 0x09},      {"space", 0x20},     {"bksp", 0x08},
    {"enter", 0x0D},    {"del", 0x2E},      {"ins", 0x2D},       {"clear", 0x0C},
    {"cuu", 0x26},      {"cud", 0x28},      {"cul", 0x25},       {"cur", 0x27},
    {"home", 0x24},     {"end", 0x23},      {"pgup", 0x21},      {"pgdn", 0x22},
    {"prtscr", 0x2C},   {"break", 0x03},    {"pause", 0x13},     {"help", 0x2F},
    {"sleep", 0x5F},    {"apps", 0x5D},     {"ctrlL", 0xA2},     {"ctrlR", 0xA3},
    {"ctrl", 0x11},     {"shiftL", 0xA0},   {"shiftR", 0xA1},    {"shift", 0x10},
    {"altL", 0xA4},     {"altR", 0xA5},     {"alt", 0x12},       {"winL", 0x5B},
    {"winR", 0x5C},     {"win", 0x5B},      {"F1", 0x70},        {"F2", 0x71},
    {"F3", 0x72},       {"F4", 0x73},       {"F5", 0x74},        {"F6", 0x75},
    {"F7", 0x76},       {"F8", 0x77},       {"F9", 0x78},        {"F10", 0x79},
    {"F11", 0x7A},      {"F12", 0x7B},      {"F13", 0x7C},       {"F14", 0x7D},
    {"F15", 0x7E},      {"F16", 0x7F},      {"F17", 0x80},       {"F18", 0x81},
    {"F19", 0x82},      {"F20", 0x83},      {"F21", 0x84},       {"F22", 0x85},
    {"F23", 0x86},      {"F24", 0x87},      {"mute", 0xAD},      {"volDn", 0xAE},
    {"volUp", 0xAF},    {"cdNext", 0xB0},   {"cdPrev", 0xB1},    {"cdStop", 0xB2},
    {"cdPause", 0xB3},  {"back", 0xA6},     {"forward", 0xA7},   {"refresh", 0xA8},
    {"stop", 0xA9},     {"search", 0xAA},   {"favorites", 0xAB}, {"homepage", 0xAC},
    {"mail", 0xB4},     {"media", 0xB5},    {"app1", 0xB6},      {"app2", 0xB7},
    {"left", 1},        {"right", 2},       {"middle", 4},       {"ext1", 5},
    {"ext2", 6},        {"wheelDn", 0x9E},  {"wheelUp", 0x9F},   {"wheelL", 0x9C},
    {"wheelR", 0x9D},
};

// Modifiers: their bit, the key pressed for them, the one-key prefix and the
// hold and release words.
struct Modifier {
  // The bit is what the parser's held_ mask stores. Right Win uses kModWin << 1 = 0x80, so it is
  // held and released apart from left Win.
  int bit;
  int vk;
  const char* prefix;  // nullptr: none
  const char* down[2];
  const char* up[2];
};

// The entries' addresses serve as identities in the parser's oneKey_ list, so this must stay one
// fixed array. Its order is also the order in which modifiers still held at the end of a string
// are released.
constexpr Modifier kModifiers[] = {
    {kModCtrl, 0x11, "Ctrl-", {"CTRLDOWN", "CONTROLDOWN"}, {"CTRLUP", "CONTROLUP"}},
    {kModAlt, 0x12, "Alt-", {"ALTDOWN", nullptr}, {"ALTUP", nullptr}},
    {kModShift, 0x10, "Shift-", {"SHIFTDOWN", nullptr}, {"SHIFTUP", nullptr}},
    {kModWin, 0x5B, "Win-", {"LWINDOWN", nullptr}, {"LWINUP", nullptr}},
    {kModWin << 1, 0x5C, nullptr, {"RWINDOWN", nullptr}, {"RWINUP", nullptr}},
};

// The keys that release and restore the modifiers a user holds, by their bit.
struct SideKey {
  // Same bit layout as platform::modifierKeysDown(), which sendKeyString tests against it: two
  // bits for each modifier, left then right. The codes name one side each, so the side that was
  // let go is the side pressed again.
  int bit;
  int vk;
};
constexpr SideKey kSideKeys[] = {{0x1, 0xA2},  {0x2, 0xA3},  {0x4, 0xA4},  {0x8, 0xA5},
                                 {0x10, 0xA0}, {0x20, 0xA1}, {0x40, 0x5B}, {0x80, 0x5C}};

KeySenderState state;
OsVersionInfo osInfo;
// Recursive because sending pumps messages through wait(0), and a handler run there may send
// another string on the same thread. A plain mutex would block that nested call forever.
std::recursive_mutex senderMutex;

using Text = std::u32string;

// UTF-8 to code points; a byte outside a valid sequence is its Latin-1 character.
Text decode(const char* s) {
  Text out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    unsigned c = *p;
    int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    // Needed because 0xF5 and above also pass the c >= 0xE0 test above and would be taken for the
    // start of a three-byte sequence.
    if (c >= 0xF5) extra = 0;
    unsigned cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
    int n = 1;
    // The terminating zero is not a continuation byte, so a sequence cut off by the end of the
    // text stops here without reading past it. Example: C3 A9 gives 3, then (3 << 6) | 0x29 =
    // 0xE9.
    for (; n <= extra && (p[n] & 0xC0) == 0x80; ++n) cp = (cp << 6) | (p[n] & 0x3F);
    // Rejects cut-off sequences, overlong forms, surrogates and values above 0x10FFFF. Overlong
    // two-byte forms don't get this far, since lead bytes C0 and C1 have extra = 0.
    const bool valid = extra > 0 && n == extra + 1 && !(extra == 2 && cp < 0x800) &&
                       !(extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) &&
                       !(cp >= 0xD800 && cp <= 0xDFFF);
    if (valid) {
      out.push_back(cp);
      p += n;
    } else {
      // Only the lead byte is consumed, so the bytes after it are examined afresh. E2 82 41
      // becomes the three characters U+00E2, U+0082 and "A".
      out.push_back(c);
      ++p;
    }
  }
  return out;
}

// Must be checked before narrow() when the result is compared with a word: narrowing keeps only
// the low byte, so U+0161 would turn into 0x61, "a", and could match a command.
bool isAscii(const Text& t) {
  for (char32_t c : t)
    if (c > 0x7E) return false;
  return true;
}

std::string narrow(const Text& t) { return std::string(t.begin(), t.end()); }

// Compares case exactly, unlike hold words, key names and "Click". So "[Ctrl-s]" is a modifier
// with a key, while "[ctrl-s]" is typed as written.
bool startsWith(const Text& t, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (t.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (t[i] != static_cast<unsigned char>(prefix[i])) return false;
  return true;
}

// A null word matches nothing, which lets modifiers with a single hold or release word leave their
// second slot null.
bool equalsNoCase(const Text& t, const char* word) {
  return word && isAscii(t) && strcasecmp(narrow(t).c_str(), word) == 0;
}

// Reads the comma-separated numbers of a "Click" command; false when the text
// holds anything else.
bool readNumbers(const std::string& text, std::vector<long>* numbers) {
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  while (*p) {
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end == p) return false;
    numbers->push_back(v);
    p = end;
    while (*p == ' ') ++p;
    if (*p == ',') {
      ++p;
      while (*p == ' ') ++p;
      // A trailing comma is refused: "10," fails, while an empty text succeeds with no numbers,
      // which readClick takes as a click where the pointer is.
      if (!*p) return false;
    } else if (*p) {
      return false;
    }
  }
  return true;
}

// Turns one string into steps; use a new object for each string, since parse() moves the steps out
// and leaves held_ as it was. A pressed modifier is either in held_ (until its release word or the
// end) or in oneKey_ (until the next key, character or click), not in both; otherwise it would get
// two release steps.
class KeyStringParser {
 public:
  KeyStringParser(bool raw, int maxCommand) : raw_(raw), maxCommand_(maxCommand) {}

  std::vector<KeyStep> parse(const Text& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (raw_ || text[i] != U'[') {
        type(text[i]);
        continue;
      }
      // Searching from i + 2 lets the command's first character be "]" itself: in "[]]" the
      // closing bracket is found at index 2 and the command is "]". In "[]" nothing is found, and
      // both characters are typed.
      const size_t close = i + 2 <= text.size() ? text.find(U']', i + 2) : Text::npos;
      if (close == Text::npos || close - i - 1 > static_cast<size_t>(maxCommand_)) {
        // Only the bracket is typed; parsing goes on with the character after it, so a later "["
        // in the same stretch can still open a command.
        type(U'[');
        continue;
      }
      command(text.substr(i + 1, close - i - 1));
      i = close;
    }
    // Covers a string that ends while a one-key modifier still waits, such as "[Ctrl-]" alone.
    // Without it the key would stay down on the desktop after the string.
    releaseOneKey();
    for (const Modifier& m : kModifiers)
      if (held_ & m.bit) step(KeyStep::kUp, m.vk);
    return std::move(steps_);
  }

 private:
  void step(KeyStep::Kind kind, int code) { steps_.push_back(KeyStep{kind, code}); }

  // The character goes out before the one-key modifiers are released, so they apply to it and to
  // nothing after it.
  void type(char32_t c) {
    step(KeyStep::kChar, static_cast<int>(c));
    releaseOneKey();
  }

  void key(int vk) {
    step(KeyStep::kDown, vk);
    step(KeyStep::kUp, vk);
    releaseOneKey();
  }

  // Releases in the reverse order of pressing: "[Ctrl-Alt-del]" gives Ctrl down, Alt down, Del
  // down, Del up, Alt up, Ctrl up. Held modifiers are not in this list and stay down.
  void releaseOneKey() {
    for (auto m = oneKey_.rbegin(); m != oneKey_.rend(); ++m) step(KeyStep::kUp, (*m)->vk);
    oneKey_.clear();
  }

  bool holdsForNextKey(int bit) const {
    for (const Modifier* m : oneKey_)
      if (m->bit == bit) return true;
    return false;
  }

  void command(const Text& word) {
    if (word.size() == 1) return type(word[0]);
    // One-key modifiers in front count only when a key, a character, a click
    // or nothing (the next key) follows them.
    std::vector<const Modifier*> prefixes;
    Text rest = word;
    // Each match restarts the scan from the top of the table, so prefixes may come in any order. A
    // repeated one is collected twice here, but pressed once because of the check further down.
    for (bool found = true; found && !rest.empty();) {
      found = false;
      for (const Modifier& m : kModifiers) {
        if (!m.prefix || !startsWith(rest, m.prefix)) continue;
        prefixes.push_back(&m);
        rest.erase(0, std::strlen(m.prefix));
        found = true;
        break;
      }
    }
    KeyStep clickStep{KeyStep::kClick, 1};
    const int vk = rest.size() > 1 && isAscii(rest) ? keyNameCode(narrow(rest)) : -1;
    const bool isClick = rest.size() > 1 && readClick(rest, &clickStep);
    // holdWord both tests and acts, so it is called only without prefixes. "[Ctrl-ALTDOWN]"
    // therefore holds nothing and is typed as written.
    if (prefixes.empty() && holdWord(rest)) return;
    // Decided before any prefix is pressed, so a text such as "[Ctrl-foo]" adds no modifier steps
    // of its own.
    if (!(rest.size() <= 1 || vk >= 0 || isClick)) {
      // Not a command: typed as written.
      type(U'[');
      for (char32_t c : word) type(c);
      type(U']');
      return;
    }
    for (const Modifier* m : prefixes) {
      // A modifier that is down already is neither pressed nor added to oneKey_. In
      // "[CTRLDOWN][Ctrl-s]" Ctrl thus stays down after the "s", until "[CTRLUP]" or the end.
      if ((held_ & m->bit) || holdsForNextKey(m->bit)) continue;
      step(KeyStep::kDown, m->vk);
      oneKey_.push_back(m);
    }
    if (rest.empty()) return;  // the modifiers wait for the next key
    if (rest.size() == 1) return type(rest[0]);
    if (isClick) {
      steps_.push_back(clickStep);
      releaseOneKey();
      return;
    }
    key(vk);
  }

  bool holdWord(const Text& word) {
    for (const Modifier& m : kModifiers) {
      if (equalsNoCase(word, m.down[0]) || equalsNoCase(word, m.down[1])) {
        if (holdsForNextKey(m.bit)) {
          // In "[Ctrl-][CTRLDOWN]" the press step is already out. Taking the modifier off the
          // one-key list keeps the next key from releasing it, and the bit set below makes it
          // held.
          std::erase(oneKey_, &m);  // pressed already: now held
        } else if (!(held_ & m.bit)) {
          step(KeyStep::kDown, m.vk);
        }
        held_ |= m.bit;
        return true;
      }
      if (equalsNoCase(word, m.up[0]) || equalsNoCase(word, m.up[1])) {
        if (held_ & m.bit) step(KeyStep::kUp, m.vk);
        held_ &= ~m.bit;
        return true;
      }
    }
    return false;
  }

  static bool readClick(const Text& word, KeyStep* s) {
    if (word.size() < 5 || !isAscii(word) || strncasecmp(narrow(word).c_str(), "Click", 5) != 0)
      return false;
    std::vector<long> n;
    // A single number is refused, since x needs its y. On failure the step is left untouched, and
    // the command is typed as written unless it is something else the parser knows.
    if (!readNumbers(narrow(word).substr(5), &n) || n.size() == 1 || n.size() > 4) return false;
    if (n.size() >= 2) {
      s->x = static_cast<int32_t>(n[0]);
      s->y = static_cast<int32_t>(n[1]);
    }
    // Maps script buttons to button codes: 2 stays 2, 3 becomes 4, and other numbers mean left, 1.
    // "Click 10,20,3,2" gives x 10, y 20, code 4, count 2.
    if (n.size() >= 3) s->code = n[2] == 2 ? 2 : n[2] == 3 ? 4 : 1;
    if (n.size() >= 4) s->count = n[3] < 0 ? 0 : static_cast<int>(n[3]);
    return true;
  }

  bool raw_;
  int maxCommand_;
  int held_ = 0;
  // In pressing order, which releaseOneKey relies on.
  std::vector<const Modifier*> oneKey_;
  std::vector<KeyStep> steps_;
};

void resetKeySettings() {
  state.settings = KeySettings();
  state.settingsSet = true;
}

void pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Pumps the main window's messages when the pump interval has passed.
void pumpWhenDue() {
  const uint32_t now = platform::millisecondsSinceStart();
  // Unsigned subtraction stays right when the millisecond counter wraps: now 5 and last 0xFFFFFFFB
  // give 10.
  if (now - state.lastPumpTick < static_cast<uint32_t>(state.settings.pumpIntervalMs)) return;
  // Set before pumping, so a string sent from inside wait(0) counts its interval from this pump.
  state.lastPumpTick = now;
  wait(0);
}

bool report(const char* reason) {
  engine::printMessage(engine::kPrintWindowLog, "\nCan't send keys: %s", reason);
  return false;
}

// Carries out one step. gapMs follows key releases and typed characters only; a key press has no
// pause after it, and clicks use their own settings whatever the method.
bool sendStep(const KeyStep& s, int gapMs) {
  const KeySettings& k = state.settings;
  switch (s.kind) {
    case KeyStep::kDown:
      return platform::sendVirtualKey(s.code, true);
    case KeyStep::kUp:
      if (!platform::sendVirtualKey(s.code, false)) return false;
      pause(gapMs);
      return true;
    case KeyStep::kChar:
      if (!platform::typeCharacter(static_cast<uint32_t>(s.code))) return false;
      pause(gapMs);
      return true;
    case KeyStep::kClick:
      if (s.x != kUnsetCoordinate && s.y != kUnsetCoordinate) {
        platform::movePointer(s.x, s.y);
        pause(k.moveSettleMs);
      }
      // A count of 0 skips the loop, which leaves just the pointer move above.
      for (int i = 0; i < s.count; ++i) {
        platform::sendVirtualKey(s.code, true);
        pause(k.clickGapMs);
        platform::sendVirtualKey(s.code, false);
        pause(k.clickGapMs);
      }
      return true;
  }
  return false;
}

// Held Win keys and an "l" in the string lock the screen on many desktops:
// while one of our windows has the focus, wait for the user to let them go.
void waitForWinKeys(const Text& text) {
  if (text.find(U'l') == Text::npos && text.find(U'L') == Text::npos) return;
  if (!platform::isOwnWindow(platform::foregroundWindow())) return;
  const uint32_t start = platform::millisecondsSinceStart();
  // 0xC0 covers the left and right Win bits. The wait is bounded by winKeyWaitMs, after which the
  // string is sent even if the keys are still down.
  while ((platform::modifierKeysDown() & 0xC0) &&
         platform::millisecondsSinceStart() - start < static_cast<uint32_t>(state.settings.winKeyWaitMs)) {
    wait(0);
    pause(10);
  }
}

}  // namespace

int keyNameCode(std::string_view name) {
  // The length is compared first because a string_view need not end in a zero, and so that "ctrl"
  // doesn't match "ctrlL".
  for (const KeyName& k : kKeyNames)
    if (name.size() == std::strlen(k.name) && strncasecmp(name.data(), k.name, name.size()) == 0)
      return k.code;
  return -1;
}

std::vector<KeyStep> parseKeyString(const char* text, bool raw, int maxCommand) {
  if (!text) return {};
  return KeyStringParser(raw, maxCommand).parse(decode(text));
}

void initKeySender() {
  // Resetting the whole state also clears settingsSet, so the next string applies the default
  // settings again.
  state = KeySenderState();
  platform::SystemVersion v = platform::systemVersion();
  osInfo = OsVersionInfo{v.name, v.release, v.major, v.minor, v.build};
  state.startTick = platform::millisecondsSinceStart();
  state.lastPumpTick = state.startTick;
  state.inputLibrary = platform::loadSyntheticInput();
}

void releaseKeySender() { platform::unloadSyntheticInput(); }

const KeySenderState& keySenderState() { return state; }
const OsVersionInfo& osVersion() { return osInfo; }

bool sendKeyString(const char* text, bool raw, int method, WindowHandle window) {
  std::lock_guard<std::recursive_mutex> lock(senderMutex);
  // Comes before any use of the display, so an empty string succeeds even where keys can't be
  // sent.
  if (!text || !*text) return true;
  if (!state.settingsSet) resetKeySettings();
  switch (platform::beginSyntheticInput()) {
    case platform::SyntheticInput::kNoDisplay: return report("no display");
    case platform::SyntheticInput::kNoLibrary: return report("the XTEST library libXtst.so.6 is missing");
    case platform::SyntheticInput::kNoExtension: return report("the display has no XTEST extension");
    case platform::SyntheticInput::kReady: break;
  }
  const KeySettings& k = state.settings;
  if (window && !platform::focusWindow(static_cast<platform::DesktopWindow>(window), k.focusWaitMs))
    return report("the target window is gone or doesn't take the focus");
  state.lastTarget = window;
  const Text decoded = decode(text);
  // Raw strings and strings nested in another one skip this wait.
  if (!raw && state.depth == 0) waitForWinKeys(decoded);
  const std::vector<KeyStep> steps = KeyStringParser(raw, k.maxCommand).parse(decoded);
  if (engine::g->OptionFlags & engine::kOptDiagnostics)
    engine::printMessage(engine::kPrintDiagOnly, "\nkeys: %u steps on %s %s", static_cast<unsigned>(steps.size()),
                         osInfo.name.c_str(), osInfo.release.c_str());

  // Modifiers that the user holds are let go for the string and pressed again after it.
  const int userHeld = platform::modifierKeysDown();
  // Without this, a key the user holds would combine with the string: a held Ctrl could turn a
  // sent S key into Ctrl-S.
  for (const SideKey& s : kSideKeys)
    if (userHeld & s.bit) platform::sendVirtualKey(s.vk, false);

  // With the default keyGapMs of 10, method 0 gives 0 ms, method 2 gives 30 ms, and the others
  // give 10 ms.
  const int gapMs = method == 0 ? 0 : method == 2 ? 3 * k.keyGapMs : k.keyGapMs;
  ++state.depth;
  for (const KeyStep& s : steps) {
    // The result is ignored, so a failed step doesn't stop the string and the release steps after
    // it are still sent.
    sendStep(s, gapMs);
    pumpWhenDue();
  }
  --state.depth;

  // Uses the snapshot taken before sending, so exactly the keys let go above are pressed again.
  for (const SideKey& s : kSideKeys)
    if (userHeld & s.bit) platform::sendVirtualKey(s.vk, true);
  platform::endSyntheticInput();
  wait(0);
  return true;
}

}  // namespace scriptlib
