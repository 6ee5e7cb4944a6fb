// How the script function library joins the engine: it takes over the run
// loop's steps that belong to it (the TA-Lib binding's start, buffers and
// shutdown, the data sets), puts the contract code behind the trade engine's
// contract seams and its texts (TradeServices), installs the web half of the
// history download,
// and withdraws them at exit. Called from the start-up objects only.
#pragma once

namespace scriptlib {

void attachToEngine();
void detachFromEngine();

}  // namespace scriptlib
