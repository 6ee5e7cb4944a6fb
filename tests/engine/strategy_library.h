// What the C++ strategy libraries of the tests know of the program, written
// out by hand as the author of a strategy library would: the byte offsets of
// the GlobalState fields they read and write, the RunState bit of the set-up
// call, and the words of the runtime function table they call. A field that
// moves in the program fails these tests instead of being followed silently.
// Each library is a shared object of its own; everything here lives in an
// unnamed namespace, so no two libraries share the state pointer.
#pragma once

#include <cstdint>

namespace {

unsigned char* state = nullptr;  // the GlobalState the program hands over

template <typename T>
T& field(int offset) {
  return *reinterpret_cast<T*>(state + offset);
}

// GlobalState byte offsets.
constexpr int kCapital = 24;
constexpr int kTrailSlope = 48;
constexpr int kTrailLock = 56;
constexpr int kTrailStep = 64;
constexpr int kExitBars = 96;
constexpr int kEntryBars = 100;
constexpr int kTradeMode = 104;
constexpr int kOptionFlags = 108;
constexpr int kSlippage = 120;
constexpr int kBarPeriod = 128;
constexpr int kTrailPercent = 200;
constexpr int kNumCores = 224;
constexpr int kNumTotalCycles = 932;
constexpr int kSampleCycles = 936;
constexpr int kNumWFOCycles = 944;
constexpr int kNumYears = 948;
constexpr int kStartDate = 956;
constexpr int kEndDate = 960;
constexpr int kLookBack = 984;
constexpr int kWeekendMode = 1000;
constexpr int kRetrainDays = 1072;
constexpr int kDataSplit = 988;
constexpr int kCurrentBar = 1208;
constexpr int kSampleCycle = 1216;
constexpr int kWFOCycle = 1244;
constexpr int kStartBar = 1248;
constexpr int kCurrentAsset = 1436;
constexpr int kModeFlags = 1780;
constexpr int kRunState = 1784;
constexpr int kStatusFlags = 1792;
constexpr int kFunctionTable = 1800;

constexpr uint32_t kSetup = 0x4;  // RunState: the set-up call of `run`

// Words of the runtime function table.
constexpr int kPriceCloseWord = 36;
constexpr int kEnterLongWord = 43;
constexpr int kEnterShortWord = 44;
constexpr int kExitLongWord = 45;
constexpr int kExitShortWord = 46;
constexpr int kExitTradeWord = 47;
constexpr int kAssetWord = 65;
constexpr int kEnterLongTmfWord = 515;

// The engine function in word n of the runtime function table.
inline void* word(int n) {
  const uint32_t* table = field<uint32_t*>(kFunctionTable);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(table[n]));
}

}  // namespace
