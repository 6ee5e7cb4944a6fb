// Number formatting: the ring of temporary texts and the formatters on top of it.
#include "analysis/number_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/messages/text_format.h"
#include "engine/state/global_state.h"

namespace analysis {
namespace {

using engine::g;

// Turns numbers into short texts for messages and reports. The const char* formatters take a ring
// buffer from nextTempString and return a pointer into it, so a text lasts until the ring comes
// round again; writeAmount and writePrice fill a buffer of the caller instead. Prices pass through
// pricePrecision and writeSignificant, and the precision chosen last is shared, so formatPrice
// with mode -1 depends on the price call before it.
char ring[kTempStringCount][kTempStringSize];
int ringIndex = 0;
int lastPricePrecision = 0;  // remembered by formatPrice for mode -1

int verbosity() { return int(g->OptionFlags & engine::kOptVerbosity); }

}  // namespace

// The amount text of formatAmount, written into a caller's buffer so that the
// signed and money forms take one ring entry only.
int writeAmount(char* out, int size, double value) {
  if (value == 0) return snprintf(out, size, "0000");
  int digits;
  if (g->AccountDigit != 0) {
    digits = g->AccountDigit;
  } else {
    double a = std::fabs(value);
    // The size without sign decides: 0.005 gets 7 decimals, 0.05 gets 4, 12.5 gets 2 and 150 gets
    // none.
    digits = a < 0.00999 ? 7 : a < 0.1 ? 4 : a < 100 ? 2 : 0;
  }
  return writeFixed(out, size, value, digits);
}

char* nextTempString() {
  ringIndex = (ringIndex + 1) % kTempStringCount;
  return ring[ringIndex];
}

namespace {

// sftoa's text into out (kTempStringSize bytes); returns its length.
int writeSignificant(char* out, double value, int digits) {
  if (value == 0) return snprintf(out, kTempStringSize, "%s", std::abs(digits) < 1 ? "0" : "0.0");
  int d = std::abs(digits);
  // Digits before the point use up the significant digits: 123.4 with 5 digits passes 12.34, 1.234
  // and 0.1234, which leaves 2 decimals and gives "123.40".
  if (digits > 0) {
    double v = std::fabs(value);
    while (d >= 1) {
      v /= 10;
      if (!(v > 0.1)) break;
      d--;
    }
  }
  double w = std::fabs(value);
  // Zeros right after the point add decimals, up to 9 in all: 0.0012 with 5 digits gets 7 and
  // reads "0.0012000".
  while (d < 9) {
    w *= 10;
    if (!(w < 1)) break;
    d++;
  }
  const int n = writeFixed(out, kTempStringSize, value, d);
  // A cut text reports the characters stored, not the full length, because writePrice copies that
  // many bytes.
  return n < kTempStringSize ? n : kTempStringSize - 1;
}

// formatPrice's precision of a value in modes 0, 1 and 2.
int pricePrecision(double value, int mode) {
  // A negative result asks sftoa for a minimum of decimals, a positive one for significant digits.
  if (value >= 10) return mode != 0 ? -2 : 4;
  if (mode == 0) return 5;
  if (mode == 1) return 6;
  return verbosity() > 1 ? 5 : 4;
}

}  // namespace

const char* sftoa(double value, int digits) {
  char* out = nextTempString();
  writeSignificant(out, value, digits);
  return out;
}

int writePrice(char* out, double value) {
  static struct {
    uint64_t bits;
    int length = -1;
    char text[kTempStringSize];
  } kept;
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // Set even when the kept text is reused, so that a following mode -1 call matches this price.
  lastPricePrecision = pricePrecision(value, 0);
  // Length -1 marks that nothing is kept yet. Comparing bits instead of values lets a NaN match
  // itself and keeps 0 and -0 apart.
  if (kept.length < 0 || bits != kept.bits) {
    kept.length = writeSignificant(kept.text, value, lastPricePrecision);
    kept.bits = bits;
  }
  std::memcpy(out, kept.text, static_cast<size_t>(kept.length));
  return kept.length;
}

const char* formatNumber(double value) {
  char* out = nextTempString();
  double a = std::fabs(value);
  int digits = 0;
  if (value != std::floor(value)) digits = a < 2 ? 3 : a < 20 ? 2 : a < 200 ? 1 : 0;
  writeFixed(out, kTempStringSize, value, digits);
  return out;
}

const char* formatPrice(double value, int mode) {
  if (mode == -1) return sftoa(value, lastPricePrecision);
  lastPricePrecision = pricePrecision(value, mode);
  return sftoa(value, lastPricePrecision);
}

const char* formatAmount(double value) {
  char* out = nextTempString();
  writeAmount(out, kTempStringSize, value);
  return out;
}

const char* formatSignedAmount(double value) {
  char* out = nextTempString();
  // Zero is handled first, as writeAmount would give "0000".
  if (value == 0) {
    snprintf(out, kTempStringSize, "0");
  } else if (value > 0) {
    out[0] = '+';
    writeAmount(out + 1, kTempStringSize - 1, value);
  } else {
    writeAmount(out, kTempStringSize, value);
  }
  return out;
}

const char* formatMoney(double value) {
  char* out = nextTempString();
  if (value == 0) {
    snprintf(out, kTempStringSize, "0%c", char(g->AccountSymbol));
    return out;
  }
  // Eight bytes less than a ring entry, which leaves room for the currency character and the
  // terminator.
  char amount[kTempStringSize - 8];
  writeAmount(amount, sizeof amount, value);
  snprintf(out, kTempStringSize, "%s%c", amount, char(g->AccountSymbol));
  return out;
}

const char* formatDuration(int minutes) {
  char* out = nextTempString();
  if (minutes < 180)
    snprintf(out, kTempStringSize, "%i minutes", minutes);
  else if (minutes < 4320)
    snprintf(out, kTempStringSize, "%i hours", minutes / 60);
  else if (minutes < 43200)
    snprintf(out, kTempStringSize, "%i days", minutes / 1440);
  else
    snprintf(out, kTempStringSize, "%i weeks", minutes / 10080);
  return out;
}

const char* barsDuration(int bars) {
  // 64 bits, as the stretching below multiplies by 525960: 20160 minutes become 29220, shown as
  // "20 days".
  int64_t m = int64_t(bars * g->BarPeriod);
  // A year of trading days (252 x 1440 minutes) is stretched to a calendar year.
  if (m > 10080) m = m * 525960 / 362880;
  return formatDuration(int(m));
}

PeriodUnit periodUnit(double minutes) {
  // The small addend keeps a product just below a whole second from being cut to the second
  // before.
  if (minutes < 1) return {int(minutes * 60 + 0.0008333), "sec"};
  if (minutes >= 60 && std::fmod(minutes, 60) == 0) {
    int hours = int(minutes / 60);
    return {hours, hours == 1 ? "hour" : "hours"};
  }
  return {int(minutes), "min"};
}

}  // namespace analysis
