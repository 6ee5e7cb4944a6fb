// What the trade records, names, trade list and portfolio analysis take from
// outside the engine: the script library's temporary text ring (`strf`
// buffers), contract text (`strcon`) and decimal-comma CSV conversion
// (`csvToLocal`). Prices and amounts are formatted through AnalysisServices,
// the "Comma" setting is read through AssetServices. The program installs its
// implementation at start-up; until then (and in tests that install no double)
// the defaults below answer: a private text ring, the asset name for a
// contract, the conversion by the "Comma" setting.
// GUI thread only.
#pragma once

namespace engine {

struct TradeRecord;

class TradeServices {
 public:
  virtual ~TradeServices() = default;

  // Size of a buffer from tempText().
  static constexpr int kTextSize = 1024;
  // The next buffer of the shared formatting ring (kTextSize bytes).
  virtual char* tempText();
  // The contract text of an option or future trade.
  virtual const char* contractText(const TradeRecord* trade);
  // With the "Comma" setting on, converts a CSV line in place to the
  // decimal-comma form (',' to ';', then '.' to ','); returns line.
  virtual char* csvToLocal(char* line);
};

// Installs the services (null: back to the defaults). Not owned.
void setTradeServices(TradeServices* services);
TradeServices& tradeServices();

}  // namespace engine
