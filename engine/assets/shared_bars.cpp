// Bars shared by the processes of one training: the key of a load, the run's
// file (a header, then the key, the texts, the records, the bar times and the
// price arrays, each section placed where it lies within a page in the
// builder's memory, so that a reader can map it), its writing by the process
// that builds the bars and its taking by the others.
#include "engine/assets/shared_bars.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/assets/bar_building.h"
#include "engine/assets/history_files.h"
#include "engine/core/bar_time_record.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"
#include "platform/claimed_file.h"
#include "platform/directory_listing.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/process_memory.h"
#include "platform/shared_file_map.h"

namespace engine {

namespace {

constexpr char kMagic[8] = {'T', 'a', 'v', 'r', 'o', 'B', 'a', 'r'};
constexpr uint32_t kFormatVersion = 1;
// The longest wait for the process that builds the bars; it loads six years
// of 1-minute history in seconds, so only a hung one lets the wait run out.
constexpr int kBuilderWaitMs = 120000;
constexpr int kArrayCount = 7;  // open, close, high, low, mean, value, volume
// The most the takers' notes can hold: a line for each of far more processes
// than a training starts. A larger file counts no taker.
constexpr int64_t kMaxTakersSize = int64_t{1} << 20;

enum Section { kKey, kLoadTexts, kBuildTexts, kRecords, kBarTimes, kFirstArray, kSectionCount = kFirstArray + kArrayCount };

// The file's header, at its start. Read only by a program of the same
// format version (the version and the header's size are in the key too).
struct FileHeader {
  char magic[8];
  uint32_t version;
  uint32_t headerBytes;
  uint64_t fileBytes;
  uint64_t offset[kSectionCount];
  uint64_t bytes[kSectionCount];
  int32_t stride;           // HistoryStride
  int32_t recordSlots;      // records the load's buffer has room for
  int32_t recordCount;      // records loaded (the newest at the buffer's end)
  int32_t recordsWhole;     // 1: every record written; 0: the oldest and the newest only
  uint32_t dataFlagsAdded;  // DataFlags bits the load set
  uint32_t assetFlagsAdded; // AssetFlags bits the load set
  int32_t maxBars;
  int32_t built;            // bars built
  int32_t firstPriceBar;
  int32_t arrayMask;        // bit k: array k exists
  double gridStart;         // the plan of the build
  double runEnd;
  double runStart;
  int32_t barCount;
  int32_t releaseRecords;
};
static_assert(sizeof(FileHeader) == 288, "FileHeader layout");

std::string runName;  // "" = no sharing

std::string safeName(const std::string& name) {
  std::string s;
  for (char c : name) s += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
  return s;
}

// "bars-<run>.": every file of the run in the private folder begins so: the
// bars ("bars"), its claim, its drafts and the takers' notes ("takers").
std::string runPrefix(const std::string& run) { return "bars-" + safeName(run) + "."; }
std::string filePath() {
  const std::string folder = platform::sharedFilesFolder();
  return folder.empty() ? "" : folder + "/" + runPrefix(runName) + "bars";
}

double** arrayOf(AssetRecord* a, int k) {
  double** arrays[kArrayCount] = {&a->OpenArray, &a->CloseArray, &a->HighArray, &a->LowArray,
                                  &a->MeanArray, &a->ValueArray, &a->VolumeArray};
  return arrays[k];
}

int arrayMask(AssetRecord* a) {
  int mask = 0;
  for (int k = 0; k < kArrayCount; ++k)
    if (*arrayOf(a, k)) mask |= 1 << k;
  return mask;
}

// ---- the key

class KeyWriter {
 public:
  template <typename T>
  void put(const T& value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void text(const std::string& s) {
    put(static_cast<uint32_t>(s.size()));
    bytes_ += s;
  }
  void file(const std::string& name) {
    text(name);
    const platform::FileStamp s = platform::fileStamp(platform::convertPath(name));
    put(s.size);
    put(s.modifiedNs);
    put(s.changedNs);
    put(s.device);
    put(s.inode);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// ---- texts printed on the way, kept as (mode, length, text)

std::string packTexts(const std::vector<PrintedMessage>& texts) {
  KeyWriter w;
  for (const PrintedMessage& m : texts) {
    w.put(static_cast<int32_t>(m.printMode));
    w.text(m.text);
  }
  return w.bytes();
}

bool unpackTexts(const std::string& bytes, std::vector<PrintedMessage>* texts) {
  size_t at = 0;
  while (at < bytes.size()) {
    int32_t mode;
    uint32_t length;
    if (bytes.size() - at < sizeof mode + sizeof length) return false;
    std::memcpy(&mode, bytes.data() + at, sizeof mode);
    std::memcpy(&length, bytes.data() + at + sizeof mode, sizeof length);
    at += sizeof mode + sizeof length;
    if (bytes.size() - at < length || mode < 0) return false;
    texts->push_back({mode, bytes.substr(at, length)});
    at += length;
  }
  return true;
}

// Printable texts only: a system error report can't be given again.
bool printable(const std::vector<PrintedMessage>& texts) {
  return std::none_of(texts.begin(), texts.end(), [](const PrintedMessage& m) { return m.printMode < 0; });
}

void printAgain(const std::vector<PrintedMessage>& texts) {
  for (const PrintedMessage& m : texts) printText(m.printMode, m.text.c_str(), m.text.size());
}

// A section of bytes placed after end; one taken from memory (source) at the
// place within a page where its source lies.
void place(FileHeader* h, int section, uint64_t* end, const void* source, uint64_t bytes) {
  if (bytes == 0) {
    h->offset[section] = *end;
    h->bytes[section] = 0;
    return;
  }
  const uint64_t page = platform::pageSize();
  uint64_t at = *end;
  if (source) {
    at = (*end + page - 1) / page * page + reinterpret_cast<uintptr_t>(source) % page;
    if (at < *end) at += page;
  }
  h->offset[section] = at;
  h->bytes[section] = bytes;
  *end = at + bytes;
}

bool readSection(int fd, const FileHeader& h, int section, std::string* out) {
  out->resize(static_cast<size_t>(h.bytes[section]));
  return h.bytes[section] == 0 || platform::readFileAt(fd, h.offset[section], &(*out)[0], out->size());
}

}  // namespace

std::string sharedBarsKey(const AssetRecord* a, int mode, int firstYear, int years) {
  KeyWriter w;
  w.put(kFormatVersion);
  w.put(static_cast<uint32_t>(sizeof(FileHeader)));
  w.text(runName);
  // The history files the load opens (openYears), and the single file that
  // stands in for a missing first year.
  w.put(mode);
  w.put(firstYear);
  w.put(years);
  w.text(assetServices().historyFolder());
  w.text(g->HistorySuffix ? g->HistorySuffix : "");
  const int count = firstYear == 0 ? 1 : years;
  for (int i = 0; i < count; ++i) w.file(historyFileName(a->Name, mode, firstYear ? firstYear + i : 0));
  if (firstYear != 0) w.file(historyFileName(a->Name, mode, 0));
  // The asset.
  w.text(std::string(a->Name, strnlen(a->Name, sizeof a->Name)));
  w.put(a->Price);
  w.put(a->Spread);
  w.put(a->PriceMultiplier);
  w.put(a->PriceOffset);
  w.put(a->SourceFlags);
  w.put(a->AssetFlags & kAssetEndOfDay);
  w.put(a->MarketZone);
  w.put(a->HourZone);
  // The settings the load, the checks of the records, the run window and the
  // bar build read.
  w.put(g->RunState & (kRunTest | kRunTrain | kRunTrade | kRunSetup));
  w.put(g->ModeFlags & (kModeSinglePrice | kModeTicks | kModeStartAtHistory | kModeHistory10));
  w.put(g->DataFlags & (kDataKindMask | kDataSingleFile));
  w.put(g->OptionFlags & kOptVerbosity);
  w.put(g->HistoryStride);
  w.put(g->BarPeriod);
  w.put(g->BarOffset);
  w.put(g->BarZone);
  w.put(g->UserBarMode);
  w.put(g->WeekendMode);
  w.put(g->StartWeek);
  w.put(g->EndWeek);
  w.put(g->StartMarket);
  w.put(g->EndMarket);
  w.put(g->MarketMinutes);
  w.put(g->GapDays);
  w.put(g->HistoryTimeShift);
  w.put(g->DetrendMode);
  w.put(g->OutlierRatio);
  w.put(g->StartDate);
  w.put(g->EndDate);
  w.put(g->NumYears);
  w.put(g->NumDays);
  w.put(g->LookBack);
  w.put(g->BarsSetting);
  w.put(g->MaxBars);
  w.put(g->NumTotalCycles);
  return w.bytes();
}

void shareBarsWithinRun(const std::string& run) { runName = run; }

int sharedBarsTakers(const std::string& run) {
  const std::string folder = platform::sharedFilesFolder();
  std::string content;
  if (run.empty() || folder.empty() ||
      !platform::readRegularFile(folder + "/" + runPrefix(run) + "takers", &content, kMaxTakersSize))
    return 0;
  return static_cast<int>(std::count(content.begin(), content.end(), '\n'));
}

void removeSharedBars(const std::string& run) {
  const std::string folder = platform::sharedFilesFolder();
  if (!run.empty() && !folder.empty()) platform::removeFilesStartingWith(folder, runPrefix(run));
}

void removeSharedBarsOfEndedRuns() {
  const std::string folder = platform::sharedFilesFolder();
  if (folder.empty()) return;
  for (const std::string& name : platform::listFolder(folder, 10000)) {
    int pid = 0;
    char dash = 0;
    if (std::sscanf(name.c_str(), "bars-%d%c", &pid, &dash) == 2 && dash == '-' && pid > 0 &&
        !platform::processRunning(pid))
      platform::removeFilesStartingWith(folder, name);
  }
}

// ---- the process that builds the bars for the run

struct SharedBars::Build {
  explicit Build(const std::string& path) : claim(path), path(path) {}
  platform::FileClaim claim;
  std::string path;
  std::string key;
  std::vector<PrintedMessage> loadTexts;
  uint32_t dataFlagsAdded = 0;
  uint32_t assetFlagsAdded = 0;
  int recordSlots = 0;  // the records as the load left them
  int recordCount = 0;
  uint8_t oldest[sizeof(BarRecord)] = {};  // the records when the build gives them back
  uint8_t newest[sizeof(BarRecord)] = {};
};

// ---- a process that takes them

struct SharedBars::Take {
  ~Take() { platform::closeFile(fd); }
  int fd = -1;
  FileHeader header = {};
  std::vector<PrintedMessage> buildTexts;
  int mode = 0, firstYear = 0, years = 0;
};

SharedBars::SharedBars(bool mayShare, bool recordsKept, bool mayLeaveInFiles)
    : mayShare_(mayShare), recordsKept_(recordsKept), mayLeaveInFiles_(mayLeaveInFiles) {}

SharedBars::~SharedBars() {
  delete build_;
  delete take_;
}

namespace {

// The header of the run's file when the file is whole and its key is key.
bool checkedHeader(int fd, const std::string& key, bool recordsKept, FileHeader* h) {
  if (!platform::readFileAt(fd, 0, h, sizeof *h)) return false;
  if (std::memcmp(h->magic, kMagic, sizeof kMagic) != 0 || h->version != kFormatVersion ||
      h->headerBytes != sizeof *h || static_cast<int64_t>(h->fileBytes) != platform::fileBytes(fd))
    return false;
  for (int s = 0; s < kSectionCount; ++s)
    if (h->offset[s] < sizeof *h || h->offset[s] > h->fileBytes || h->bytes[s] > h->fileBytes - h->offset[s])
      return false;
  const uint64_t stride = static_cast<uint64_t>(h->stride);
  if (h->stride != g->HistoryStride || h->recordCount <= 0 || h->recordSlots < h->recordCount ||
      h->recordsWhole != (recordsKept ? 1 : 0) ||
      h->bytes[kRecords] != (recordsKept ? static_cast<uint64_t>(h->recordCount) : 2) * stride)
    return false;
  if (h->maxBars <= 0 || h->built <= 0 || h->built >= h->maxBars ||
      h->bytes[kBarTimes] != static_cast<uint64_t>(std::min(h->built + 1, h->maxBars)) * sizeof(BarTimeRecord))
    return false;
  for (int k = 0; k < kArrayCount; ++k)
    if (h->bytes[kFirstArray + k] != ((h->arrayMask >> k) & 1 ? static_cast<uint64_t>(h->built) * sizeof(double) : 0))
      return false;
  std::string stored;
  return h->bytes[kKey] == key.size() && readSection(fd, *h, kKey, &stored) && stored == key;
}


// Notes beside the file that this process took it.
void noteTaker() {
  const std::string folder = platform::sharedFilesFolder();
  if (FILE* f = platform::openRegularFile(folder + "/" + runPrefix(runName) + "takers", "a")) {
    std::fprintf(f, "%d\n", platform::currentProcessId());
    std::fclose(f);
  }
}

}  // namespace

int SharedBars::loadRecords(AssetRecord* a, int mode, int firstYear, int years) {
  const std::string path = filePath();
  if (!mayShare_ || runName.empty() || path.empty())
    return loadHistoryFiles(a, mode, firstYear, years, mayLeaveInFiles_);
  auto build = std::make_unique<Build>(path);
  build->key = sharedBarsKey(a, mode, firstYear, years);
  const platform::ClaimRole role =
      build->claim.claim(kBuilderWaitMs, [] { return !assetServices().pumpStopped(); });
  // A process that writes diagnostics would miss the lines of the load.
  const bool mayTake = g->CoreNumber >= 2 || !(stateSources().diagnostics() || (g->OptionFlags & kOptDiagnostics));
  if (role == platform::ClaimRole::kRead && mayTake && takeRecords(a, path, build->key)) {
    take_->mode = mode, take_->firstYear = firstYear, take_->years = years;
    return a->HistoryCount;
  }
  if (role != platform::ClaimRole::kBuild) return loadHistoryFiles(a, mode, firstYear, years, mayLeaveInFiles_);
  const uint32_t dataFlags = g->DataFlags, assetFlags = a->AssetFlags, status = g->StatusFlags;
  beginMessageCapture();
  const int count = loadHistoryFiles(a, mode, firstYear, years, mayLeaveInFiles_);
  build->loadTexts = endMessageCapture();
  const bool stopped = (g->StatusFlags & ~status & kStatusStop) != 0;
  if (count <= 0 || stopped || !printable(build->loadTexts)) return count;  // nothing to share
  build->dataFlagsAdded = g->DataFlags & ~dataFlags;
  build->assetFlagsAdded = a->AssetFlags & ~assetFlags;
  const size_t stride = static_cast<size_t>(g->HistoryStride);
  if (stride > sizeof build->oldest) return count;
  build->recordSlots = static_cast<int>((a->HistoryEnd - a->HistoryBuffer) / static_cast<ptrdiff_t>(stride));
  build->recordCount = a->HistoryCount;
  std::memcpy(build->oldest, a->HistoryFirst, stride);
  std::memcpy(build->newest, a->HistoryEnd - stride, stride);
  build_ = build.release();
  return count;
}

bool SharedBars::takeRecords(AssetRecord* a, const std::string& path, const std::string& key) {
  auto take = std::make_unique<Take>();
  take->fd = platform::openOwnFile(path);
  FileHeader& h = take->header;
  std::string texts;
  std::vector<PrintedMessage> loadTexts;
  if (take->fd < 0 || !checkedHeader(take->fd, key, recordsKept_, &h) || !readSection(take->fd, h, kLoadTexts, &texts) ||
      !unpackTexts(texts, &loadTexts) || !readSection(take->fd, h, kBuildTexts, &texts) ||
      !unpackTexts(texts, &take->buildTexts))
    return false;
  // The records where the load puts them: the newest at the end of a buffer
  // of the load's size.
  const size_t stride = static_cast<size_t>(h.stride);
  freeHistory(a);
  uint8_t* buffer = static_cast<uint8_t*>(allocMemory(static_cast<uint64_t>(h.recordSlots) * stride, "HIS"));
  if (!buffer) return false;
  uint8_t* first = buffer + static_cast<size_t>(h.recordSlots - h.recordCount) * stride;
  uint8_t* end = buffer + static_cast<size_t>(h.recordSlots) * stride;
  const bool read = recordsKept_
                        ? platform::fillFromFile(take->fd, h.offset[kRecords], first, h.bytes[kRecords])
                        : platform::readFileAt(take->fd, h.offset[kRecords], first, stride) &&
                              platform::readFileAt(take->fd, h.offset[kRecords] + stride, end - stride, stride);
  if (!read) {
    freeMemory(buffer);
    return false;
  }
  a->HistoryBuffer = buffer;
  a->HistoryFirst = first;
  a->HistoryEnd = end;
  a->HistoryCount = h.recordCount;
  g->DataFlags |= h.dataFlagsAdded;
  a->AssetFlags |= h.assetFlagsAdded;
  printAgain(loadTexts);
  take_ = take.release();
  return true;
}

int SharedBars::buildBars(AssetRecord* a, const BarPlan& plan) {
  if (take_) {
    const int built = takeBars(a, plan);
    if (built > 0) return built;
    // The bars don't fit this plan: built here from the records, which the
    // file holds whole only when they are kept.
    const bool whole = take_->header.recordsWhole != 0;
    const int mode = take_->mode, firstYear = take_->firstYear, years = take_->years;
    delete take_;
    take_ = nullptr;
    if (!whole && loadHistoryFiles(a, mode, firstYear, years, mayLeaveInFiles_) == 0) return 0;
    return engine::buildBars(a, plan);
  }
  if (!build_) return engine::buildBars(a, plan);
  const uint32_t status = g->StatusFlags;
  beginMessageCapture();
  const int built = engine::buildBars(a, plan);
  const std::vector<PrintedMessage> texts = endMessageCapture();
  if (built > 0 && !(g->StatusFlags & ~status & kStatusStop) && printable(texts))
    publish(a, plan, built, packTexts(texts));
  delete build_;  // the claim is finished: the others take the file or load for themselves
  build_ = nullptr;
  return built;
}

int SharedBars::takeBars(AssetRecord* a, const BarPlan& plan) {
  const FileHeader& h = take_->header;
  const bool samePlan = plan.firstAsset && h.maxBars == g->MaxBars &&
                        std::memcmp(&h.gridStart, &plan.gridStart, sizeof(double)) == 0 &&
                        std::memcmp(&h.runEnd, &plan.runEnd, sizeof(double)) == 0 &&
                        std::memcmp(&h.runStart, &plan.runStart, sizeof(double)) == 0 &&
                        h.barCount == plan.barCount && h.releaseRecords == (plan.releaseRecords ? 1 : 0) &&
                        h.arrayMask == arrayMask(a) && g->BarTimes;
  if (!samePlan) return 0;
  const int fd = take_->fd;
  if (!platform::fillFromFile(fd, h.offset[kBarTimes], g->BarTimes, h.bytes[kBarTimes])) return 0;
  for (int k = 0; k < kArrayCount; ++k)
    if (*arrayOf(a, k) && !platform::fillFromFile(fd, h.offset[kFirstArray + k], *arrayOf(a, k), h.bytes[kFirstArray + k]))
      return 0;
  a->FirstPriceBar = h.firstPriceBar;
  printAgain(take_->buildTexts);
  taken_ = true;
  noteTaker();
  return h.built;
}

void SharedBars::publish(AssetRecord* a, const BarPlan& plan, int built, const std::string& buildTexts) {
  const Build& b = *build_;
  const size_t stride = static_cast<size_t>(g->HistoryStride);
  // The records stay where the load put them (a build that gives their pages
  // back leaves the pointers).
  if (!plan.firstAsset || built >= g->MaxBars || !g->BarTimes || a->HistoryCount != b.recordCount ||
      a->HistoryFirst != a->HistoryEnd - static_cast<size_t>(b.recordCount) * stride)
    return;
  FileHeader h = {};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kFormatVersion;
  h.headerBytes = sizeof h;
  h.stride = g->HistoryStride;
  h.recordsWhole = recordsKept_ ? 1 : 0;
  h.dataFlagsAdded = b.dataFlagsAdded;
  h.assetFlagsAdded = b.assetFlagsAdded;
  h.maxBars = g->MaxBars;
  h.built = built;
  h.firstPriceBar = a->FirstPriceBar;
  h.arrayMask = arrayMask(a);
  h.gridStart = plan.gridStart;
  h.runEnd = plan.runEnd;
  h.runStart = plan.runStart;
  h.barCount = plan.barCount;
  h.releaseRecords = plan.releaseRecords ? 1 : 0;
  const std::string loadTexts = packTexts(b.loadTexts);
  uint64_t end = sizeof h;
  place(&h, kKey, &end, nullptr, b.key.size());
  place(&h, kLoadTexts, &end, nullptr, loadTexts.size());
  place(&h, kBuildTexts, &end, nullptr, buildTexts.size());
  h.recordSlots = b.recordSlots;
  h.recordCount = b.recordCount;
  place(&h, kRecords, &end, recordsKept_ ? a->HistoryFirst : nullptr,
        static_cast<uint64_t>(recordsKept_ ? h.recordCount : 2) * stride);
  const int times = std::min(built + 1, g->MaxBars);
  place(&h, kBarTimes, &end, g->BarTimes, static_cast<uint64_t>(times) * sizeof(BarTimeRecord));
  for (int k = 0; k < kArrayCount; ++k)
    place(&h, kFirstArray + k, &end, *arrayOf(a, k), *arrayOf(a, k) ? static_cast<uint64_t>(built) * sizeof(double) : 0);
  h.fileBytes = end;

  platform::FileDraft draft(b.path);
  if (!draft.open()) return;
  draft.writeAt(h.offset[kKey], b.key.data(), b.key.size());
  draft.writeAt(h.offset[kLoadTexts], loadTexts.data(), loadTexts.size());
  draft.writeAt(h.offset[kBuildTexts], buildTexts.data(), buildTexts.size());
  if (recordsKept_) {
    draft.writeAt(h.offset[kRecords], a->HistoryFirst, h.bytes[kRecords]);
  } else {
    draft.writeAt(h.offset[kRecords], b.oldest, stride);
    draft.writeAt(h.offset[kRecords] + stride, b.newest, stride);
  }
  draft.writeAt(h.offset[kBarTimes], g->BarTimes, h.bytes[kBarTimes]);
  for (int k = 0; k < kArrayCount; ++k)
    if (*arrayOf(a, k)) draft.writeAt(h.offset[kFirstArray + k], *arrayOf(a, k), h.bytes[kFirstArray + k]);
  // The header last: a file whose writing failed half way is never renamed
  // into place, and its size is checked against the header besides.
  draft.writeAt(0, &h, sizeof h);
  draft.commit();
}

}  // namespace engine
