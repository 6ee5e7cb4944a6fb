// Live bar logging: the script function `priceRecord`, which puts the
// current bar (or the last quote as two tick records) at the front of the
// current year's history file while trading. GUI thread only.
#pragma once

namespace engine {

// In Trade mode puts the current bar (or the last quote as two tick records)
// at the front of the current year's history file. 2 when the file could be
// opened, else 0.
int priceRecord();

}  // namespace engine
