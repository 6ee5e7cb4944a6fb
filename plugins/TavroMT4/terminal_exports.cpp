// The terminal side of TavroMT4: the exports that the expert advisor inside
// the trading terminal calls. The advisor polls MT4Command (nothing wakes it
// on this platform), carries out what it gets in the terminal, and answers
// with MT4Respond; between commands MT4Command runs the round robin of
// quotes over the subscribed assets. A command is taken by clearing the
// command word with a compare-and-swap, so that a command that the host
// withdrew at its time-out is never carried out; its serial number is kept
// and goes back with the answer, so that an answer that comes after the host
// gave up is known as the old command's. The advisor answers the commands in
// the order it fetched them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugins/TavroMT4/bridge_exchange.h"
#include "plugins/TavroMT4/bridge_file.h"
#include "plugins/TavroMT4/plugin_exports.h"

using namespace mt4;

namespace {

constexpr int kValueCount = 10;  // values of MT4Command and MT4Respond

int32_t fetchedSerial = 0;  // serial of the last command fetched

// The text without its first '/' ("EUR/USD" -> "EURUSD").
void withoutSlash(const char* from, char* to, int size) {
  int k = 0;
  bool removed = false;
  for (int i = 0; from[i] && k < size - 1; ++i) {
    if (from[i] == '/' && !removed) {
      removed = true;
      continue;
    }
    to[k++] = from[i];
  }
  to[k] = 0;
}

// Price round robin: the next subscribed asset from the cursor on that the
// terminal can quote; rows with a negative price are passed over. 170 with
// the name, or 0 (cursor back to 0) at the end of the names.
int nextQuote(BridgeBlock* b, char* text) {
  const int32_t subscribed = std::atomic_ref<int32_t>(b->subscribed).exchange(0, std::memory_order_acq_rel);
  if (subscribed > 0 && subscribed < kAssetSlots) store(b->priceCursor, subscribed);
  char name[kAssetNameSize];
  for (int i = std::max(load(b->priceCursor), 0); i < kAssetSlots; ++i) {
    readText(b->assetNames[i], kAssetNameSize, name, sizeof name);
    if (!name[0]) break;
    if (load(b->assetRows[i][kAssetPrice]) < 0) continue;
    store(b->priceCursor, i);
    withoutSlash(name, text, kCommandTextSize);
    return kCodePrice;
  }
  store(b->priceCursor, 0);
  return kCodeIdle;
}

void copyParameters(const BridgeBlock* b, double* values, int count) {
  for (int i = 0; i < count; ++i) values[i] = load(b->parameters[i]);
}

int32_t toInt32(double value) {
  if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

MT4_EXPORT int MT4Init(int demo, const char* terminal, const char* account) {
  if (openBridge(bridgePath(account, demo != 0), account, demo != 0) != 0) return 0;
  BridgeBlock* b = state().block;
  store(b->timeOffset, 0);
  store(b->subscribed, 0);
  store(b->priceCursor, 0);
  store(b->hostLogins, 0);
  // A terminal that starts has seen no login yet, also over the file of one
  // that went down without shutting down (else it would greet the host it
  // doesn't count with "Tavro Disconnected!").
  store(b->loginsSeen, 0);
  store(b->setOnce, 0);
  // A command left in the file by a terminal that went down is not carried
  // out by this one.
  store(b->command, 0);
  store(b->acknowledged, 0);
  writeText(b->terminalName, kTerminalNameSize, terminal);
  store(b->magic, kBridgeMagic, std::memory_order_release);
  return 1;
}

MT4_EXPORT int MT4Command(char* text, double* values) {
  BridgeBlock* b = state().block;
  if (!b || !text) return 0;
  std::memset(text, 0, kCommandTextSize);
  const int32_t hosts = load(b->hostLogins, std::memory_order_acquire);
  const int32_t seen = load(b->loginsSeen);
  if (seen != hosts) {
    std::strcpy(text, seen < hosts ? "Tavro Connected!" : "Tavro Disconnected!");
    store(b->loginsSeen, hosts);
    fetchedSerial = 0;  // no command of the host's: its answer matches none
    return kCodeText;
  }
  if (hosts <= 0) return 0;
  const int32_t code = commandWord(b);
  if (code == kCodeIdle) return nextQuote(b, text);
  double fetched[kValueCount] = {};
  char commandText[kCommandTextSize];
  readText(b->commandText, kCommandTextSize, commandText, sizeof commandText);
  switch (code) {
    case kCodeHistory:
      withoutSlash(commandText, text, kCommandTextSize);
      copyParameters(b, fetched, 4);
      break;
    case kCodeBuy:
      withoutSlash(commandText, text, kCommandTextSize);
      copyParameters(b, fetched, 3);
      fetched[3] = kBridgeMagic;
      break;
    case kCodeTrade:
    case kCodeStop:
      copyParameters(b, fetched, 2);
      break;
    case kCodeSell:  // ticket, volume, side
      copyParameters(b, fetched, 3);
      break;
    case kCodeForward:
      copyParameters(b, fetched, kParameterCount);
      std::strcpy(text, commandText);
      break;
    case kCodeText:
    case kCodeText2:
      std::strcpy(text, commandText);
      break;
    default:
      break;
  }
  const int32_t serial = load(b->commandSerial);
  int32_t expected = code;
  if (!std::atomic_ref<int32_t>(b->command).compare_exchange_strong(expected, kCodeIdle,
                                                                    std::memory_order_acq_rel)) {
    std::memset(text, 0, kCommandTextSize);  // withdrawn by the host meanwhile
    return 0;
  }
  fetchedSerial = serial;
  if (code == kCodeHistory) store(b->barCount, 0);
  if (values) std::memcpy(values, fetched, sizeof fetched);
  return code;
}

MT4_EXPORT int MT4Respond(int code, int unused, const double* values) {
  (void)unused;
  BridgeBlock* b = state().block;
  if (!b || !values) return 0;
  switch (code) {
    case kCodePrice: {
      const int32_t cursor = load(b->priceCursor);
      if (cursor < 0 || cursor >= kAssetSlots) return 1;
      for (int i = 0; i < kAssetValues; ++i) store(b->assetRows[cursor][i], values[i]);
      store(b->priceCursor, cursor + 1);
      return 1;
    }
    case kCodeAccount:
      store(b->balance, values[0]);
      store(b->tradeValue, values[1]);
      store(b->margin, values[2]);
      store(b->terminalTime, values[3]);
      store(b->fifthValue, values[4]);
      store(b->chartWindow, toInt32(values[5]));
      increase(b->heartbeat, 1, std::memory_order_release);
      return 1;
    case kCodeBar: {
      const int32_t n = load(b->barCount);
      if (n < 0 || n >= kMaxBars) return 1;  // the block holds 300 bars
      engine::BarRecord& bar = b->bars[n];
      store(bar.open, static_cast<float>(values[0]));
      store(bar.high, static_cast<float>(values[1]));
      store(bar.low, static_cast<float>(values[2]));
      store(bar.close, static_cast<float>(values[3]));
      store(bar.time, oleFromTerminal(values[4], load(b->timeOffset)));
      store(bar.value, static_cast<float>(values[5]));
      store(bar.volume, static_cast<float>(values[6]));
      store(b->barCount, n + 1);
      return 1;
    }
    default:
      for (int i = 0; i < kResultCount; ++i) store(b->results[i], values[i]);
      store(b->answerSerial, fetchedSerial, std::memory_order_release);
      store(b->acknowledged, static_cast<int32_t>(code), std::memory_order_release);
      return 1;
  }
}

MT4_EXPORT int MT4DeInit() {
  if (BridgeBlock* b = state().block) store(b->magic, 0, std::memory_order_release);
  return deleteBridge() ? 1 : 0;
}
