// The plot store: every curve, bar series and point cloud that a script plots
// during a run, kept as named plot elements in plot sets (one per asset, or one
// common set "*"), so that the chart and the plot export can draw or write them
// later. It owns the PlotElement record (handed to scripts by `plotData`, so its
// layout is fixed here), the plot sets, the plot range, the bar-plot slots and
// their label table, and the end-of-run finishing of averaged, deviation and
// normalised elements. Arrays come from the engine's allocator.
// GUI thread only, inside the run loop; no locks. Only the script plot
// functions store values (through addPlotValue).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace analysis {

// The no-value mark: value arrays start filled with it; charts and the plot
// export treat it as a gap.
inline constexpr double kNoValue = 1.7e308;
// Slots of bar-plot mode and of free-index elements.
inline constexpr int kPlotSlots = 8192;
// Label texts of the bar-plot slots hold up to 27 characters.
inline constexpr int kSlotLabelSize = 28;
// Global chart arrays of chart building, freed by freePlotBuffers.
inline constexpr int kChartArrayCount = 12;

// Type flags of a plot call, as the store treats them.
constexpr uint32_t kPlotMixedColours = 0x2;  // set when graph points of several colours were added
constexpr uint32_t kPlotFreeIndex = 0x10;    // value belongs to a bar-plot slot, not to a bar
constexpr uint32_t kPlotSum = 0x40;
constexpr uint32_t kPlotAverage = 0x80;
constexpr uint32_t kPlotDeviation = 0x200;
constexpr uint32_t kPlotSumming = 0x2c0;     // any of sum, average, deviation
constexpr uint32_t kPlotCounted = 0x280;     // a count per index is kept
constexpr uint32_t kPlotNormalise = 0x400;
constexpr uint32_t kPlotMinimum = 0x1000;
constexpr uint32_t kPlotMaximum = 0x2000;
constexpr uint32_t kPlotNewGraph = 0x4000;   // start a new point list
constexpr uint32_t kPlotGraph = 0x10000;     // the call adds an (x, y) point
constexpr uint32_t kPlotGraphGap = 0xc0000;  // a no-value point follows the new point

// One named curve. Scripts receive a pointer to it from `plotData` and read the
// fields at these offsets.
#pragma pack(push, 4)
struct PlotElement {
  int32_t firstBar;        // first bar of the plot range (written by plotData)
  int32_t lastBar;         // last bar of the plot range (written by plotData)
  double* values;          // per bar, per slot or per graph point ("PLD")
  double* second;          // sums of squares; x of graph points; else null ("PLB")
  int32_t* counts;         // counts per index; colour per graph point; else null ("PLI")
  int32_t pointCount;      // stored graph points
  uint32_t type;           // type flags of the first call
  int32_t colour;          // colour of the first call, 0xRRGGBB
  char name[16];           // at most 15 characters
  uint8_t reserved[16];    // never read or written by the system
  double* chartValues;     // scratch arrays of chart building
  double* chartPositions;
};
#pragma pack(pop)

static_assert(sizeof(void*) == 4, "PlotElement is a 32-bit layout");
#define TAVRO_PLOT_AT(field, off) static_assert(offsetof(PlotElement, field) == (off), #field)
TAVRO_PLOT_AT(firstBar, 0);
TAVRO_PLOT_AT(lastBar, 4);
TAVRO_PLOT_AT(values, 8);
TAVRO_PLOT_AT(second, 12);
TAVRO_PLOT_AT(counts, 16);
TAVRO_PLOT_AT(pointCount, 20);
TAVRO_PLOT_AT(type, 24);
TAVRO_PLOT_AT(colour, 28);
TAVRO_PLOT_AT(name, 32);
TAVRO_PLOT_AT(reserved, 48);
TAVRO_PLOT_AT(chartValues, 64);
TAVRO_PLOT_AT(chartPositions, 68);
#undef TAVRO_PLOT_AT
static_assert(sizeof(PlotElement) == 72, "PlotElement is 72 bytes");

// Plot elements of one key, in creation order.
using PlotSet = std::vector<PlotElement*>;

// Number of entries of each array of the element (the store keeps it beside
// the record); 0 for an element without arrays.
int plotCapacity(const PlotElement* element);

// The plot core: stores one value (or graph point) of the named element of the
// current plot set at the index, creating the element on its first call.
// Invalid values give "Error 037" and are stored; a graph point that does not
// fit gives "Error 038" and is dropped; an index beyond the arrays is dropped.
void addPlotValue(const char* name, double index, double value, int type, int colour);

// The plot set of the current asset by the key rule (the asset's name in a
// multi-asset run with per-asset sets, else "*"); created empty when missing.
PlotSet& currentPlotSet();
// Key of the current plot set.
std::string currentPlotKey();
// True when the current run uses one plot set per asset.
bool perAssetPlotSets();
// All plot sets by key, in key order.
const std::map<std::string, PlotSet>& plotSets();
// The element of that name (first 15 characters) in the current set, or null.
PlotElement* findPlotElement(const char* name);

// Computes the plot range; true when it holds at least two bars.
bool setPlotRange();
int firstPlotBar();
int lastPlotBar();

// Bar-plot slots used by `plotBar`: the lowest and the highest slot, and the
// label table (null until the first `plotBar` of a run).
int lowestPlotSlot();
int highestPlotSlot();
void notePlotSlot(int slot);
char* slotLabel(int slot);
// Allocates the label table when it does not exist; false when memory ran out.
bool ensureSlotLabels();

// True while bar-plot mode is on (RunState kRunShowChart).
bool barPlotMode();

// Finishes averages, deviations, normalisation and graph clipping once before
// a chart, the export or the report (again on every chart while trading live
// or stepping a test).
void finalisePlots();

// Empties the store: elements, label table, slot range, plot range, finished bit.
void resetPlots();
// Frees the global chart arrays and every element's chart scratch arrays.
void freePlotBuffers();
// The global chart arrays of chart building.
extern double* chartArrays[kChartArrayCount];

}  // namespace analysis
