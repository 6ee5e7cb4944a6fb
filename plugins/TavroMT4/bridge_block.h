// The terminal bridge block: the memory that the two instances of TavroMT4
// share through the bridge file, the host-side instance (loaded by the
// program as a broker plug-in) and the terminal-side instance (loaded by the
// expert advisor inside the trading terminal). This header is the one
// declaration of its layout; every offset that the other instance relies on
// is asserted below.
//
// There is no lock. Every field has one writer at a time, and the command
// word (written last by the host, cleared by the terminal) and the
// acknowledgement word (cleared first by the host, written last by the
// terminal) hand the block over: they are read with acquire and written with
// release ordering. Each command carries a serial number (never 0) that the
// terminal side echoes with its answer, so that the late answer of a command
// the host gave up on is never taken for the answer of the next one. Every other field is read and written whole with relaxed
// atomic accesses, so a double is never torn on i386 (8-byte atomic moves on
// 8-byte aligned fields). Nothing here touches the block other than through
// the accessors at the end.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/assets/bar_record.h"  // BarRecord, the record of the history bars

namespace mt4 {

inline constexpr int32_t kBridgeMagic = 42380;  // set while the terminal side is up
inline constexpr int kBridgeSize = 35008;       // bytes the instances map
inline constexpr int kBridgeFileSize = 35840;   // bytes of a new, zero-filled file
inline constexpr int kCommandTextSize = 256;
inline constexpr int kParameterCount = 10;
inline constexpr int kResultCount = 5;
inline constexpr int kAssetSlots = 256;
inline constexpr int kAssetNameSize = 16;
inline constexpr int kAssetValues = 10;
inline constexpr int kMaxBars = 300;
inline constexpr int kTerminalNameSize = 256;

// Columns of an asset row.
enum AssetColumn : int {
  kAssetPrice = 0,  // a negative price marks an asset the terminal cannot quote
  kAssetSpread = 1,
  kAssetUnused = 2,
  kAssetPip = 3,
  kAssetPipCost = 4,
  kAssetLotAmount = 5,
  kAssetMarginCost = 6,
  kAssetRollLong = 7,
  kAssetRollShort = 8,
  kAssetVolume = 9,
};

// Command codes of the command and acknowledgement words, and the codes that
// MT4Command returns and MT4Respond takes.
enum BridgeCode : int32_t {
  kCodeIdle = 0,
  kCodeText = 160,        // a text for the terminal (login state, BrokerCommand 180)
  kCodeText2 = 161,
  kCodePrice = 170,       // round robin: quote the named asset
  kCodeAccount = 171,     // MT4Respond: the account report, the heartbeat
  kCodeHistory = 172,
  kCodeBar = 173,         // MT4Respond: one history bar
  kCodeBuy = 174,
  kCodeTrade = 175,
  kCodeSell = 176,       // parameters: ticket, volume (never negative), side (below)
  kCodeStop = 178,
  kCodeForward = 179,     // a broker command passed on to the terminal
};

// The side of the trade that a close (176) closes, its parameter [2]: the
// terminal closes a volume of a long trade at the bid, of a short at the ask.
inline constexpr double kSideLong = 1;
inline constexpr double kSideShort = -1;

#pragma pack(push, 4)
struct BridgeBlock {
  int32_t heartbeat;                                  // terminal: +1 per account report
  int32_t hostLogins;                                 // host: +1 per login, -1 per logout
  int32_t loginsSeen;                                 // terminal: copy of hostLogins
  int32_t timeOffset;                                 // host: seconds added to terminal times
  int32_t chartWindow;                                // terminal: its chart window
  int32_t command;                                    // host sets, terminal clears
  int32_t acknowledged;                               // host clears, terminal sets
  char commandText[kCommandTextSize];                 // host; byte 255 always NUL
  char reserved284[4];
  double parameters[kParameterCount];                 // host
  double results[kResultCount];                       // terminal
  int32_t commandSerial;                              // host: number of the command in the word
  int32_t answerSerial;                               // terminal: number of the command answered
  char reserved416[40];
  double balance;                                     // terminal
  double tradeValue;                                  // terminal
  double margin;                                      // terminal
  double terminalTime;                                // terminal: seconds since 1970, its clock
  double fifthValue;                                  // terminal; the host doesn't read it
  char reserved496[52];
  int32_t setOnce;                                    // host (BrokerCommand 171)
  int32_t subscribed;                                 // host sets, terminal clears
  int32_t priceCursor;                                // terminal: next asset to quote
  char assetNames[kAssetSlots][kAssetNameSize];       // host; an empty name ends the list
  double assetRows[kAssetSlots][kAssetValues];        // terminal (host clears at subscription)
  int32_t barCount;                                   // terminal
  char reserved25140[4];
  engine::BarRecord bars[kMaxBars];                   // terminal
  char terminalName[kTerminalNameSize];               // terminal
  int32_t magic;                                      // terminal: kBridgeMagic while up
  char reserved35004[4];
};
#pragma pack(pop)

static_assert(sizeof(engine::BarRecord) == 32, "BarRecord is 32 bytes");
static_assert(offsetof(BridgeBlock, heartbeat) == 0);
static_assert(offsetof(BridgeBlock, hostLogins) == 4);
static_assert(offsetof(BridgeBlock, loginsSeen) == 8);
static_assert(offsetof(BridgeBlock, timeOffset) == 12);
static_assert(offsetof(BridgeBlock, chartWindow) == 16);
static_assert(offsetof(BridgeBlock, command) == 20);
static_assert(offsetof(BridgeBlock, acknowledged) == 24);
static_assert(offsetof(BridgeBlock, commandText) == 28);
static_assert(offsetof(BridgeBlock, reserved284) == 284, "4 padding bytes before the parameters");
static_assert(offsetof(BridgeBlock, parameters) == 288);
static_assert(offsetof(BridgeBlock, results) == 368);
static_assert(offsetof(BridgeBlock, commandSerial) == 408, "the serials sit in the first reserved bytes");
static_assert(offsetof(BridgeBlock, answerSerial) == 412);
static_assert(offsetof(BridgeBlock, reserved416) == 416);
static_assert(offsetof(BridgeBlock, balance) == 456);
static_assert(offsetof(BridgeBlock, tradeValue) == 464);
static_assert(offsetof(BridgeBlock, margin) == 472);
static_assert(offsetof(BridgeBlock, terminalTime) == 480);
static_assert(offsetof(BridgeBlock, fifthValue) == 488);
static_assert(offsetof(BridgeBlock, reserved496) == 496);
static_assert(offsetof(BridgeBlock, setOnce) == 548);
static_assert(offsetof(BridgeBlock, subscribed) == 552);
static_assert(offsetof(BridgeBlock, priceCursor) == 556);
static_assert(offsetof(BridgeBlock, assetNames) == 560);
static_assert(offsetof(BridgeBlock, assetRows) == 4656);
static_assert(offsetof(BridgeBlock, barCount) == 25136);
static_assert(offsetof(BridgeBlock, reserved25140) == 25140);
static_assert(offsetof(BridgeBlock, bars) == 25144);
static_assert(offsetof(BridgeBlock, terminalName) == 34744);
static_assert(offsetof(BridgeBlock, magic) == 35000);
static_assert(offsetof(BridgeBlock, reserved35004) == 35004);
static_assert(sizeof(BridgeBlock) == kBridgeSize, "the mapping is 35,008 bytes");
// Every double of the block sits on an 8-byte boundary of the (page-aligned)
// mapping, which the 8-byte atomic accesses need.
static_assert(offsetof(BridgeBlock, parameters) % 8 == 0 && offsetof(BridgeBlock, results) % 8 == 0 &&
              offsetof(BridgeBlock, balance) % 8 == 0 && offsetof(BridgeBlock, assetRows) % 8 == 0 &&
              offsetof(BridgeBlock, bars) % 8 == 0);
static_assert(std::atomic_ref<double>::is_always_lock_free && std::atomic_ref<int32_t>::is_always_lock_free,
              "the hand-over needs lock-free 4- and 8-byte accesses");

// ---- accessors: the only way the instances touch the block's numbers

template <class T>
inline T load(const T& field, std::memory_order order = std::memory_order_relaxed) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(order);
}
template <class T>
inline void store(T& field, T value, std::memory_order order = std::memory_order_relaxed) {
  std::atomic_ref<T>(field).store(value, order);
}
// Adds to a counter in one step (two host instances may count themselves in).
inline void increase(int32_t& field, int32_t by, std::memory_order order = std::memory_order_relaxed) {
  std::atomic_ref<int32_t>(field).fetch_add(by, order);
}

// The hand-over words.
inline int32_t commandWord(const BridgeBlock* b) { return load(b->command, std::memory_order_acquire); }
inline int32_t acknowledgement(const BridgeBlock* b) { return load(b->acknowledged, std::memory_order_acquire); }

// Texts of the block are written and read byte by byte through these, with the
// ordering of the hand-over words around them. Copies at most size - 1 bytes
// and always ends the target with NUL.
void readText(const char* field, int size, char* out, int outSize);
void writeText(char* field, int size, const char* text);

}  // namespace mt4
