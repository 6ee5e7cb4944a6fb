// The bar record `BarRecord`: one bar of price history, the record of ".t6"
// files, of the engine's candle arrays and of the broker plug-ins' history
// call. Plug-ins see it as part of their interface (engine/broker/
// broker_plugin.h), so it stands alone, declared only here with one
// static_assert per offset. 32-bit little-endian layout.
#pragma once
#include <cstddef>

namespace engine {

#pragma pack(push, 4)

// Times are OLE dates (UTC) of the bar's end.
struct BarRecord {
  double time;
  float high;
  float low;
  float open;
  float close;
  float value;   // spread, or another market value
  float volume;
};

#pragma pack(pop)

#define TAVRO_BAR_AT(field, off) static_assert(offsetof(BarRecord, field) == (off), #field)
TAVRO_BAR_AT(time, 0);
TAVRO_BAR_AT(high, 8);
TAVRO_BAR_AT(low, 12);
TAVRO_BAR_AT(open, 16);
TAVRO_BAR_AT(close, 20);
TAVRO_BAR_AT(value, 24);
TAVRO_BAR_AT(volume, 28);
#undef TAVRO_BAR_AT
static_assert(sizeof(BarRecord) == 32, "BarRecord is 32 bytes");

}  // namespace engine
