// The arithmetic of a cycle's bars: the data split, the bar range of the
// simulation (with the walk-forward period, and cut where a Test stopped),
// the number of training cores, the training phase, the walk-forward
// windows, the run's length in minutes, and the elapsed-time clock of the
// end of a run. Each function reads and writes the GlobalState fields it
// names; all integer divisions and conversions truncate. GUI thread only.
#pragma once

namespace engine {

// Sets DataSplit to 85 when it is 0 and WFOPeriod or NumWFOCycles is set;
// returns the split as a fraction (DataSplit / 100).
double applyDataSplit();

// The bar range (StartBar, RunBars, EndBar). When NumWFOCycles is 0 and the
// script moved StartBar or EndBar away from previousStart / previousEnd, the
// script's range holds: RunBars = EndBar - StartBar + 1, with StartBar within
// the bars (boundStartBar) and EndBar at most NumBars - 1 (the last bar the
// default range runs to), and *scriptRange is set. Otherwise the range starts at max(FirstBar, LookBack) (later with
// kModeStartAtHistory) and, with WFOPeriod outside Trade, the walk-forward
// period sets NumWFOCycles and the start. Returns false, after printing an
// error, when the walk-forward period has no test bars (a step of 0 bars).
bool setBarRange(int previousStart, int previousEnd, bool* scriptRange);

// StartBar within the bars, 0 .. NumBars - 1 (0 without bars): one outside
// is set to the nearest of them, with "Warning 047: StartBar <asked> outside
// the bars 0..<last> - set to <bar>".
void boundStartBar();

// The range after the script moved StartBar during the bars: StartBar
// bounded (boundStartBar), and the bars to simulate from it, RunBars, cut
// where they would run past the last bar, so that the loop's end,
// StartBar + RunBars, stays at NumBars at most; EndBar follows.
void keepMovedStartInBars();

// "Error 047: Not enough bars" for a range without a bar (RunBars < 1). A
// range of the script (StartBar already within the bars) has none when its
// EndBar lies before its StartBar, and both are named; otherwise the history
// is too short for one bar after the lookback, and the bars it lacks for
// that, 1 - RunBars, are named ("(<n> missing)").
void reportTooFewBars(bool scriptRange);

// The number of training cores: NumCores (in the set-up call of a Train run,
// a negative value counts back from the processors), at most |NumWFOCycles|
// and 72; 0 when the script lies in a sub-folder or WFOSelect is set.
int trainingCores(bool trainSetupCall, int processors, bool scriptInFolder);

// The training phase of a Train run whose TrainPhase is still 0, from the
// training requests in ModeFlags.
void setTrainingPhase();

// The walk-forward windows (TrainWindow, TestWindow) and the cycle's bar
// range in them; ownCore is this process's core number.
void setWalkForwardWindows(int cores, int ownCore);

// Minutes from the time of bar StartBar to that of bar StartBar + RunBars
// (bar time plus tick offset), or 0 without bar times. Indices beyond the
// bar-time array are taken at its last entry.
int runMinutes();

// The range of a Test that stopped before its end, cut at the bar where it
// stopped: RunBars from StartBar to CurrentBar (never more than before, none
// when it stopped in its lookback) and RunMinutes their span. CurrentBar
// then plays the part of a complete run's closing pass. True when bars were
// left out (false for a run that stopped in or after its closing pass).
bool endRangeAtCurrentBar();

// A duration in days as hours, minutes and seconds of the "Time" line: each
// product rounded half a second away from zero, then truncated.
struct ElapsedClock {
  int hours, minutes, seconds;
};
ElapsedClock elapsedClock(double days);

}  // namespace engine
