// The run set-up of assets and bars: selects an asset for the run, completes
// its record, loads its price history (downloading first where a web source
// asks for it), and builds its bars. The first asset of a run fixes the run's
// time window, the bar-time array and the number of bars; every further asset
// is fitted to those bars. Owns the run window and the bar period with which
// prices were last loaded; the per-bar arrays it allocates belong to the asset
// and are freed by unloadPrices. GUI thread only.
#pragma once

namespace engine {

// Makes one asset ready for the run. A null or empty name means the built-in
// asset "DUMMY" with synthetic prices; a name with a leading '#' only selects
// the asset. Returns 1 when the asset is ready (CurrentAsset is its record),
// 0 when the run cannot use it; the messages say why.
int prepareAssets(const char* name);

// A run whose script chose exactly one asset: that asset (the one used in the
// run) becomes the selection of the main window's asset box and the window's
// selected asset, so that the next run starts on it. Nothing when the box
// doesn't hold the name.
void selectRunAsset();

// The per-bar profit and drawdown curves of the run (MaxBars doubles each,
// zeroed; kept while allocated); 0 on failure.
int allocEquityCurves();

}  // namespace engine
