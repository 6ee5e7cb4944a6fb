// The currency strength table: `ccySet` credits a value to the first currency
// of the current forex pair and debits it from the second, and keeps each
// currency's mean; `ccyStrength`, `ccyMax` and `ccyMin` read the table and the
// assets' CurrencyStrength. The table (32 currencies) lives for the process:
// `ccyReset` clears the sums, never the names. Session thread only.
#pragma once

namespace scriptlib {

// Clears counts, sums and strengths of every currency.
void ccyReset();
// For a currency-pair asset: adds Value to the first currency, subtracts it
// from the second, and sets the asset's CurrencyStrength to the difference of
// their mean strengths. Ignored for other assets and when the table is full.
void ccySet(double Value);
// The strength of a currency ("EUR"), or of a pair ("EUR/USD": first minus
// second); 0 for no text or fewer than 3 characters.
double ccyStrength(const char* Currency);
// The name of the listed asset with the highest positive (lowest negative)
// CurrencyStrength, at most 8 characters; the previous answer when none
// qualifies (empty at program start).
const char* ccyMax();
const char* ccyMin();

}  // namespace scriptlib
