// The trained data of a cycle and the script's `neural` calls.
#include "engine/run/trained_data.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/file_functions.h"
#include "engine/assets/file_names.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_session.h"
#include "engine/run/training_processes.h"
#include "engine/state/analysis_services.h"
#include "engine/state/entry_points.h"
#include "engine/trades/component_status.h"
#include "platform/directory_listing.h"
#include "platform/file_replacement.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "platform/held_file_lock.h"

namespace engine {

namespace {

int modelCycle = -1;  // walk-forward cycle whose machine-learning model is loaded
long modelDate = 0;   // file date of that model

struct NeuralCall {
  void* entry;
  int mode;
  const char* file;
  double result;
};
void neuralTrampoline(void* p) {
  auto* call = static_cast<NeuralCall*>(p);
  call->result = reinterpret_cast<double (*)(int, int, int, void*)>(call->entry)(
      call->mode, 0, 0, const_cast<char*>(call->file));
}

}  // namespace

void callNeural(int mode) {
  if (!entryPoints.neural) return;
  NeuralCall call{entryPoints.neural, mode, analysisServices().mlDataFileName(), 0};
  if (guardedScriptCall(neuralTrampoline, &call) != 0) reportCrash("neural");
}

bool initNeuralOnce() {
  SessionLocals& s = sessionLocals();
  if (s.neuralInitialised || !entryPoints.neural) return true;
  NeuralCall call{entryPoints.neural, kNeuralInit, nullptr, 0};
  if (guardedScriptCall(neuralTrampoline, &call) != 0) {
    reportCrash("neural");
    return false;
  }
  if (call.result <= 0) {
    printMessage(kPrintWindowLog, "\nNEURAL_INIT: failed (%.0f)", call.result);
    g->StatusFlags |= kStatusStop;
    return false;
  }
  s.neuralInitialised = true;
  return true;
}

bool loadTrainedDataFully() {
  AnalysisServices& a = analysisServices();
  SessionLocals& s = sessionLocals();
  if (!isTrainRun() && (g->ModeFlags & kModeTrainFactors) && !(g->DataFlags & kDataFactorsPending) &&
      g->FactorText) {
    static long factorDate = 0;
    const int cycle = (g->TrainMode & kTrainCycleFactors) ? g->WFOCycle : 0;
    const int n = a.readTrainingFile(g->FactorText, static_cast<int>(kEngineTextSize), &factorDate,
                                     factorFileName(cycle));
    if (n < 0) g->DataFlags |= kDataFactorsPending;
    if (n > 0)
      for (auto& entry : componentMap()) entry.second.Flags &= ~kComponentInitialised;
  }
  if (runStopped()) return false;
  // Below, the stop is asked again only after something was loaded: the
  // conditions themselves change nothing.
  const bool factorPhase = (g->TrainPhase & kPhaseAnyFactors) != 0;
  if (g->OptimizeCalls > 0 &&
      ((!isTrainRun() && (g->ModeFlags & kModeTrainParameters)) ||
       (g->TrainCycle >= 2 && s.parametersStored) || factorPhase)) {
    a.loadParameters();
    if (runStopped()) return false;
  }
  if ((g->TrainPhase & kPhaseLoadRules) || (g->TrainCycle >= 2 && s.rulesStored) ||
      (!isTrainRun() && (g->ModeFlags & kModeTrainRules))) {
    if ((g->StatusFlags & kStatusNeural) && entryPoints.neural) {
      if (isTradeRun()) {
        const long date = file_date(a.mlDataFileName());
        if (date != modelDate) g->StatusFlags &= ~kStatusModelLoaded;
        modelDate = date;
      }
      if (!(g->StatusFlags & kStatusModelLoaded) || g->WFOCycle != modelCycle) {
        callNeural(kNeuralLoad);
        g->StatusFlags |= kStatusModelLoaded;
        modelCycle = g->WFOCycle;
      }
    }
    if (g->StatusFlags & kStatusRules) a.loadRules();
    return !runStopped();
  }
  return true;
}

const char* factorExtension() { return g->FactorFileName && g->FactorFileName[0] ? g->FactorFileName : "fac"; }

const char* factorFileName(int cycle) { return scriptDataFileName(factorExtension(), cycle); }

void forgetTrainedTexts(bool factors) {
  if (g->ParameterText) g->ParameterText[0] = '\0';
  if (g->RuleText) g->RuleText[0] = '\0';
  g->DataFlags &= ~(kDataRulesPending | kDataParametersPending);
  if (factors) {
    if (g->FactorText) g->FactorText[0] = '\0';
    g->DataFlags &= ~kDataFactorsPending;
  }
}

// ---- the trained files of a Train run, written aside

namespace {

constexpr const char* kAsideSuffix = ".new";

bool fileThere(const std::string& name) {
  int64_t size = 0, modified = 0;
  return platform::fileStatus(platform::convertPath(name), &size, &modified);
}

// The trained files of every cycle of the run, by their names in place.
std::vector<std::string> trainedFileNames() {
  std::vector<std::string> names;
  const int cycles = std::abs(g->NumWFOCycles);
  for (const char* extension : {"par", "c", factorExtension()})
    for (int cycle = 0; cycle <= cycles; ++cycle) names.push_back(scriptDataFileName(extension, cycle));
  return names;
}

// Files written aside for the run's trained files that are not this
// training's ("<file>.new", "<file>.<other mark>.new"), and the temporary
// files that a killed writer of one left (".<file>.<other mark>.new.~<pid>"):
// left by a training that is gone (no other Train of the script runs in this
// folder while this one holds its claim). Removed; true when a file aside
// was. The temporary files of this training's own are the writer's
// (FileReplacement removes those of killed writers).
bool removeOthersAside() {
  const std::vector<std::string> names = trainedFileNames();
  const std::string path = platform::convertPath(names.front());
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string own = trainingMark();
  const std::string suffix = kAsideSuffix;
  bool removed = false;
  for (const std::string& entry : platform::listFolder(folder, 1 << 20)) {
    const bool aside = entry.size() > suffix.size() && entry.ends_with(suffix);
    const bool temporary = entry.find(suffix + ".~") != std::string::npos;
    if (!aside && !temporary) continue;
    for (const std::string& name : names) {
      const std::string base = std::string(stripFolder(name.c_str())) + ".";
      if (entry.rfind(temporary ? "." + base : base, 0) != 0) continue;
      if (!own.empty() && entry.rfind((temporary ? "." + base : base) + own + suffix, 0) == 0) break;
      removed |= aside && std::remove((folder + "/" + entry).c_str()) == 0;
      if (temporary) std::remove((folder + "/" + entry).c_str());
      break;
    }
  }
  return removed;
}

constexpr const char* kJournalExtension = ".journal";

// The name of the script whose journal this is: the file's name without
// its folder and ".journal".
std::string journalScript(const std::string& journal) {
  const std::string name = stripFolder(journal.c_str());
  return name.substr(0, name.size() - std::strlen(kJournalExtension));
}

// The folder part of a path, with its last '/' ("" for a bare name).
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// The factor file names that would name another kind of file of the script
// in Data: its trade status file and the copy of it, its training claim
// and journal, its model, its exported samples, its daily profit curve, the
// hand-over files of its training processes, the names a set gives its
// files aside and its kept copies; or a file in another folder.
bool factorNameUsable(const std::string& name) {
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return false;
  const std::string ending = name.substr(name.rfind('.') + 1);
  for (const char* other : {"trd", "bak", "lock", "journal", "ml", "csv", "dbl", "lines", "steps", "new", "kept"})
    if (ending == other) return false;
  return !ending.empty();
}

// The part of name (a file name without its folder) between the script's
// name and the ending of a trained file (".par", ".c" or the factor files'
// ending that factorName gives, as scriptDataFileName makes it): "" or
// "_<part>" (from the asset and the cycle, without '.', '/', ':' or '\\');
// false when name is no trained file of the script.
bool trainedFilePart(const std::string& script, const std::string& factorName, const std::string& name,
                     std::string* part) {
  if (name.compare(0, script.size(), script) != 0) return false;
  std::vector<std::string> endings = {".par", ".c"};
  if (factorNameUsable(factorName))
    endings.push_back(factorName.find('.') == std::string::npos ? "." + factorName : factorName);
  for (const std::string& ending : endings) {
    if (name.size() < script.size() + ending.size() || !name.ends_with(ending)) continue;
    const std::string p = name.substr(script.size(), name.size() - script.size() - ending.size());
    if (!p.empty() && (p.size() < 2 || p[0] != '_' || p.find_first_of("./:\\") != std::string::npos)) continue;
    *part = p;
    return true;
  }
  return false;
}

// The script whose trained files can have a name that the script's own
// trained file of this part has too ("Alpha_X_EURUSD.par" is Alpha's of
// the asset X_EURUSD, or Alpha_X's of EUR/USD): a script of the script's
// name followed by the start of the part, up to an '_' or whole, that is
// in the script's folder (its source or its library), or that trains or
// was cut off training in dataFolder (its claim or its journal). "" when
// there is none.
std::string scriptSharingName(const std::string& script, const std::string& part, const std::string& dataFolder) {
  const std::string scriptFolder = folderOf(windowPort().scriptPath());
  for (size_t at = 1; at <= part.size(); ++at) {
    if (at < part.size() && part[at] != '_') continue;
    const std::string other = script + part.substr(0, at);
    for (const std::string& file : {scriptFolder + other + ".c", scriptFolder + other + ".so",
                                    dataFolder + other + ".lock", dataFolder + other + kJournalExtension})
      if (platform::pathExists(file)) return other;
  }
  return "";
}

// Why target (a path in dataFolder) is not a trained file that the script
// may write and that only it writes; "" when it is one.
std::string notOwnTrainedFile(const std::string& script, const std::string& factorName,
                              const std::string& dataFolder, const std::string& target) {
  std::string part;
  if (!trainedFilePart(script, factorName, stripFolder(target.c_str()), &part))
    return "the name of another kind of file of " + script;
  const std::string other = scriptSharingName(script, part, dataFolder);
  return other.empty() ? "" : "the name of a trained file of " + other;
}

}  // namespace

std::string trainedFileAside(const char* name) {
  const std::string mark = trainingMark();
  return std::string(name) + (mark.empty() ? "" : "." + mark) + kAsideSuffix;
}

// The main process clears what trainings that are gone left aside before it
// writes its first file aside (and again when the training ends).
std::string trainedFileToWrite(const char* name) {
  if (!isTrainRun()) return name;
  const std::string file = name;  // name may lie in the file name builders' buffer
  if (g->CoreNumber <= 1 && !trainingMark().empty() && !sessionLocals().othersAsideRemoved) {
    removeOthersAside();
    sessionLocals().othersAsideRemoved = true;
  }
  return trainedFileAside(file.c_str());
}

std::string trainedFileToRead(const char* name) {
  if (!isTrainRun() || trainingMark().empty()) return name;
  const std::string aside = trainedFileAside(name);
  return fileThere(aside) ? aside : std::string(name);
}

bool putTrainedFilesInPlace() {
  if (g->CoreNumber > 1 || trainingMark().empty()) return true;
  struct Kind {
    const char* extension;
    const char* what;
  };
  const Kind kinds[] = {{"par", "Parameters"}, {"c", "Rules"}, {factorExtension(), "Factors"}};
  struct Stored {
    std::string name;
    const Kind* kind;
  };
  // In cycle order, the last cycle's files (which carry no number) last.
  std::vector<Stored> stored;
  std::vector<platform::FileMove> moves;
  const int cycles = std::abs(g->NumWFOCycles);
  for (int k = 1; k <= cycles + 1; ++k) {
    const int cycle = k <= cycles ? k : 0;
    for (const Kind& kind : kinds) {
      const std::string name = scriptDataFileName(kind.extension, cycle);
      const std::string aside = trainedFileAside(name.c_str());
      if (!fileThere(aside)) continue;
      stored.push_back({name, &kind});
      moves.push_back({platform::convertPath(aside), platform::convertPath(name)});
    }
  }
  // A file that isn't the script's own (its factor files named as another
  // kind of its files, or as another script's trained files) is not put in
  // place: nor is the rest of the set, and the training fails. So the next
  // run's check takes every journal that a set leaves.
  const std::string journal = platform::convertPath(trainedSetJournal());
  for (const platform::FileMove& move : moves) {
    const std::string why = notOwnTrainedFile(journalScript(journal), factorExtension(), folderOf(journal), move.to);
    if (why.empty()) continue;
    printMessage(kPrintWindowLog, "\nError 062: Can't write %s (%s)", stripFolder(move.to.c_str()), why.c_str());
    sessionLocals().trainedFilesPlaced = false;
    return false;
  }
  // The set goes in place whole or not at all: a file that can't replace
  // its earlier one leaves every earlier file, and the training fails. When
  // even the undo fails, the set's journal stays for the next run's start.
  // The journal names the factor files' name, so that its rollback knows
  // them.
  std::string failed;
  const platform::SetMove result = platform::moveFilesInPlace(moves, journal, &failed, factorExtension());
  if (result != platform::SetMove::kInPlace) {
    const int error = errno;
    printMessage(kPrintWindowLog, "\nError 062: Can't write %s (%s)", stripFolder(failed.c_str()),
                 std::strerror(error));
    sessionLocals().trainedFilesPlaced = false;
    sessionLocals().trainedSetUnfinished = result == platform::SetMove::kMixed;
    return false;
  }
  for (const Stored& file : stored) {
    // The factors of the whole run (not of a cycle) close the training's lines.
    const bool runFactors = file.kind->what[0] == 'F' && !(g->TrainMode & kTrainCycleFactors);
    printMessage(runFactors ? kPrintWindowLog : kPrintTrainLines, "\n%s stored in %s", file.kind->what,
                 stripFolder(file.name.c_str()));
    if (!runFactors) printMessage(kPrintTrainLines, "\n");
  }
  removeOthersAside();
  sessionLocals().trainedFilesPlaced = true;
  return true;
}

void dropTrainedFilesAside() {
  // Without a mark this run holds no claim on the script (a Train refused at
  // its start): the files aside are another's.
  if (g->CoreNumber > 1 || sessionLocals().trainedFilesPlaced || trainingMark().empty()) return;
  // A set half in place is neither the earlier one nor this one: its
  // journal's rollback takes the files aside it names.
  if (sessionLocals().trainedSetUnfinished) return;
  bool aside = false;
  for (const std::string& name : trainedFileNames()) {
    const std::string own = trainedFileAside(name.c_str());
    if (!fileThere(own)) continue;
    std::remove(platform::convertPath(own).c_str());
    aside = true;
  }
  aside |= removeOthersAside();
  if (aside || sessionLocals().barsReached)
    printMessage(kPrintWindowLog, "\nTrain stopped - the trained files of the earlier training are kept");
}

namespace {

// The training's mark in the name of a file written aside for target,
// "<target>.<digits>-<digits>.new" (trainedFileAside); "" when from is no
// such name.
std::string markAside(const std::string& target, const std::string& from) {
  const std::string suffix = kAsideSuffix;
  if (from.size() <= target.size() + 1 + suffix.size() || from.compare(0, target.size(), target) != 0 ||
      from[target.size()] != '.' || !from.ends_with(suffix))
    return "";
  const std::string mark = from.substr(target.size() + 1, from.size() - target.size() - 1 - suffix.size());
  const size_t dash = mark.find('-');
  const bool digits = dash != std::string::npos && dash > 0 && dash + 1 < mark.size() &&
                      mark.find_first_not_of("0123456789-") == std::string::npos &&
                      mark.find('-', dash + 1) == std::string::npos;
  return digits ? mark : "";
}

// The check of a journal's moves for its rollback: each target a trained
// file of the journal's script that only it writes (its name is the
// journal's without ".journal", so a script in a subfolder of Data has its
// journal there; the factor files' name is the journal's label, "fac" in a
// journal without one) and each file to move that target written aside by
// one training, the same for every move. (The platform has made sure that
// they lie in the journal's folder.)
platform::MoveCheck trainedSetMoves(const std::string& journal) {
  const std::string script = journalScript(journal);
  const std::string folder = folderOf(journal);
  auto mark = std::make_shared<std::string>();
  return [script, folder, mark](const std::string& label, const platform::FileMove& move) {
    const std::string found = markAside(move.to, move.from);
    if (found.empty() || !notOwnTrainedFile(script, label.empty() ? "fac" : label, folder, move.to).empty())
      return false;
    if (mark->empty()) *mark = found;
    return found == *mark;
  };
}

}  // namespace

bool putBackUnfinishedTrainedSet() {
  const std::string journal = platform::convertPath(trainedSetJournal());
  // A journal's name that holds a folder or a pipe is no journal either.
  if (!platform::pathExists(journal)) return true;
  // A Test or Trade holds no claim on the script: a Train of it that runs
  // now may be putting its set in place, and then the journal is its own.
  platform::HeldFileLock claim;
  if (!isTrainRun()) {
    const platform::HeldFileLock::Result taken = claim.take(platform::convertPath(trainingClaimFile()));
    if (taken == platform::HeldFileLock::Result::kTaken) return true;
    if (taken == platform::HeldFileLock::Result::kNoFile) {
      printMessage(kPrintWindowLog, "\nError 062: Can't open %s (%s)", trainingClaimFile().c_str(),
                   std::strerror(errno));
      return false;
    }
  }
  std::string failed;
  const platform::Rollback result = platform::rollBackFileMoves(journal, trainedSetMoves(journal), &failed);
  const int error = errno;
  switch (result) {
    case platform::Rollback::kNoJournal:
    case platform::Rollback::kFinished:  // the Train died with its set in place: what it kept aside is gone
      return true;
    case platform::Rollback::kPutBack:
      printMessage(kPrintWindowLog, "\nA training was cut off while storing its files - the earlier trained "
                                    "files are back in place");
      return true;
    case platform::Rollback::kCantRead:
      printMessage(kPrintWindowLog, "\nError 062: Can't read %s (%s)", stripFolder(failed.c_str()),
                   std::strerror(error));
      break;
    case platform::Rollback::kDamaged: {
      // Not a whole journal of the script's own trained set: none of its
      // files is touched, whoever made it, and the user decides.
      const std::string script = journalScript(journal);
      printMessage(kPrintWindowLog,
                   "\nError 062: Can't read %s (wrong format) - it is not a journal of %s's trained files, so "
                   "no file was touched; remove %s to run %s",
                   stripFolder(failed.c_str()), script.c_str(), trainedSetJournal().c_str(), script.c_str());
      break;
    }
    case platform::Rollback::kCantPutBack:
      printMessage(kPrintWindowLog, "\nError 062: Can't write %s (%s)", stripFolder(failed.c_str()),
                   std::strerror(error));
      break;
  }
  sessionLocals().trainedSetUnfinished = true;
  return false;
}

}  // namespace engine
