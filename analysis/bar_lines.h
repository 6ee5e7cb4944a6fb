// The rhythm of the message log: a bar line at the start of each bar's output
// and a day separator with the day's result when a new day begins.
// GUI thread only; the day separator keeps the result of the last separator.
#pragma once

namespace analysis {

// "[bar: time] " with the status line and the current asset's prices.
void printBarLine();

// Whether this bar's printBarLine will show the status text; the per-bar
// status text is only needed then (the progress display rebuilds it for the
// window), always while trading.
bool barLineShowsStatus();

// What the bar loop asks on every bar, with one check of the bar line: the
// status text when barLineShowsStatus, then printBarLine.
void statusAndBarLine();

// "Weekday yy-mm-dd  Profit/Loss amount ----" with the result since the last separator.
void printDateSeparator();

}  // namespace analysis
