// What the trade records, names, trade list and portfolio analysis take from
// outside the engine: the script library's temporary text ring (`strf`
// buffers), contract text (`strcon`) and decimal-comma CSV conversion
// (`csvToLocal`). Prices and amounts are formatted through AnalysisServices,
// the "Comma" setting is read by the script library's conversion. The script
// library implements it (scriptlib/engine_parts.h) and the program installs
// it in the service record (engine/state/service_record.h); the run checks at
// its start that one is installed. GUI thread only.
#pragma once

namespace engine {

struct TradeRecord;

class TradeServices {
 public:
  virtual ~TradeServices() = default;

  // Size of a buffer from tempText().
  static constexpr int kTextSize = 1024;
  // The next buffer of the shared formatting ring (kTextSize bytes).
  virtual char* tempText() = 0;
  // The contract text of an option or future trade.
  virtual const char* contractText(const TradeRecord* trade) = 0;
  // With the "Comma" setting on, converts a CSV line in place to the
  // decimal-comma form (',' to ';', then '.' to ','); returns line.
  virtual char* csvToLocal(char* line) = 0;
};

// Writes the service record's slot (null: empty). Not owned.
void setTradeServices(TradeServices* services);
// The installed services; an empty slot stops the program ("service
// TradeServices not installed").
TradeServices& tradeServices();

}  // namespace engine
