// Trade names: brackets by state, side letters, contract letters and the last
// four digits of the ID.
#include <cstdio>

#include "engine/trades/trade_reports.h"
#include "trade_fixture.h"

namespace engine {
namespace {

using TradeNameTest = TradeTest;

// Checks the text strtr returns for a trade, and which trade it names when given null. One test
// compares a table of trades with literal names, and another compares many field combinations with
// a name built by snprintf. The last two tests cover the fallback to g->CurrentTrade and two names
// held at once. Trades come from the fixture's trade() helper, and the tests then overwrite record
// fields directly before asking for the name.
struct NameCase {
  const char* algo;
  uint32_t flags;
  uint32_t kind;
  int id;
  const char* expected;
};

TEST_F(TradeNameTest, NameFormats) {
  const NameCase cases[] = {
      {"TRND", kTradeOpen, 0, 1234567, "[EUR/USD:TRND:L4567]"},
      {"TRND", kTradeOpen | kTradeShort, 0, 1201, "[EUR/USD:TRND:S1201]"},
      {"TRND", kTradePending | kTradeShort, 0, 0, "(EUR/USD:TRND:S)"},
      {"TRND", kTradeOpen | kTradePhantom, 0, 42, "{EUR/USD:TRND:l0042}"},
      {"TRND", kTradePending | kTradePhantom | kTradeShort, 0, 0, "{EUR/USD:TRND:s}"},
      {"TRND", kTradeStop, 0, 1305, "[EUR/USD:TRND:L1305]"},
      {"", kTradeOpen, 0, 7, "[EUR/USD::L0007]"},
      {"OPT", kTradeOpen, kContractCall, 1, "[EUR/USD:OPT:LC0001]"},
      {"OPT", kTradeOpen | kTradeShort, kContractPut | (2 << 9), 2, "[EUR/USD:OPT:SP0002]"},
      {"FUT", kTradeOpen, kContractFuture, 3, "[EUR/USD:FUT:LF0003]"},
      {"FOP", kTradeOpen, kContractFuture | kContractCall, 4, "[EUR/USD:FOP:LFC0004]"},
      {"ABCDEFGHIJKLMNOPQ", kTradeOpen, 0, 10000, "[EUR/USD:ABCDEFGHIJKLMNO:L0000]"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.expected);
    TradeRecord* t = trade("EUR/USD", c.algo, c.flags, 0, c.id);
    // The kind is not an argument of trade(), so it must be set on the record before strtr reads
    // it. The row with 2 << 9 shows that those extra bits leave the name unchanged.
    t->ContractKind = c.kind;
    EXPECT_STREQ(strtr(t), c.expected);
  }
}

TEST_F(TradeNameTest, NamesMatchTheLibraryFormatter) {
  // The name is put together by hand; the C library's formatter of the same
  // fields is the reference, over every state, side and contract kind and IDs
  // of all widths, negative ones included, and names cut at 15 characters.
  const char* const assets[] = {"EUR/USD", "ABCDEFGHIJKLMNO"};
  const char* const algos[] = {"", "TRND", "ABCDEFGHIJKLMNOPQ"};
  const uint32_t flags[] = {kTradeOpen, kTradeOpen | kTradeShort, kTradePending,
                            kTradePending | kTradeShort | kTradePhantom, kTradeOpen | kTradePhantom};
  const uint32_t kinds[] = {0, kContractCall, kContractPut, kContractFuture,
                            kContractFuture | kContractPut};
  const int ids[] = {0, 1, 42, 9999, 10000, 123456, -1, -42, -123456};
  for (const char* assetName : assets)
    for (const char* algo : algos)
      for (uint32_t f : flags) {
        // One record serves the two inner loops, which change only its kind and ID.
        TradeRecord* t = trade(assetName, algo, f);
        for (uint32_t kind : kinds)
          for (int id : ids) {
            t->ContractKind = kind;
            t->Id = id;
            const bool phantom = (f & kTradePhantom) != 0;
            // Phantom is tested before pending, so a trade with both flags gets curly brackets.
            const char* brackets = phantom ? "{}" : (f & kTradePending) ? "()" : "[]";
            const char* side = (f & kTradeShort) ? (phantom ? "s" : "S") : (phantom ? "l" : "L");
            char idText[16] = "";
            // ID 0 leaves the digits out, while 10000 gives 0000. The remainder keeps its sign and
            // the width of four includes it: -42 gives -042 and -123456 gives -3456.
            if (id != 0) std::snprintf(idText, sizeof idText, "%04i", id % 10000);
            char want[128];
            std::snprintf(want, sizeof want, "%c%.15s:%.15s:%s%s%s%s%c", brackets[0], assetName,
                          t->Component->AlgoName, side, (kind & kContractFuture) ? "F" : "",
                          (kind & kContractCall) ? "C" : (kind & kContractPut) ? "P" : "", idText,
                          brackets[1]);
            // ASSERT ends the test at the first mismatch, so one formatting error is not reported
            // for up to 1350 combinations.
            ASSERT_STREQ(strtr(t), want) << algo << " flags " << f << " kind " << kind;
          }
      }
}

TEST_F(TradeNameTest, WithoutATradeTheCurrentOneIsNamed) {
  EXPECT_STREQ(strtr(nullptr), "[---]");  // the zeroed stand-in of the reset
  g->CurrentTrade = nullptr;
  EXPECT_STREQ(strtr(nullptr), "[---]");
  g->CurrentTrade = trade("GBP/USD", "X", kTradeOpen, 0, 99);
  EXPECT_STREQ(strtr(nullptr), "[GBP/USD:X:L0099]");
}

TEST_F(TradeNameTest, NamesComeFromTheSharedRing) {
  // Two names in one message stay distinct.
  TradeRecord* a = trade("EUR/USD", "A", kTradeOpen, 0, 1);
  TradeRecord* b = trade("EUR/USD", "B", kTradeOpen, 0, 2);
  const char* na = strtr(a);
  // Both names are fetched before either is compared; with a single shared buffer, na would now
  // read as the name of b.
  const char* nb = strtr(b);
  EXPECT_STREQ(na, "[EUR/USD:A:L0001]");
  EXPECT_STREQ(nb, "[EUR/USD:B:L0002]");
}

}  // namespace
}  // namespace engine
