// The builders of the engine's file names: log and data files of the script
// (with the asset's name when the run asks for it), and the text helpers that
// strip folders and the characters a file name can't hold. Names use '\' as
// the system writes them; the file opener converts them. Each builder returns
// a static text that the next call of the same builder overwrites.
// GUI thread only.
#pragma once

namespace engine {

// base, + "_" + the safe name of the selected asset when withAsset is set and
// an asset is selected.
const char* buildFileName(const char* base, int withAsset);
// "Log\<script>[_re][_<LogNumber>]" with the asset part; withAsset and n both
// 0 mean: with asset unless the run's assets come from an asset list or the
// script.
const char* logFileName(int withAsset, int n);
// "Data\<script>" with the asset part unless the script selects its assets.
const char* dataFileName();
// dataFileName's base, + "_<n>" when n is not 0, + name when it holds a '.',
// else "." + name.
const char* scriptDataFileName(const char* name, int n);
// The part after the last '\' or '/' (the whole path without one); points
// into path.
const char* stripFolder(const char* path);
// Removes every '/', '.' and ':' in place; returns text.
char* stripNameSeparators(char* text);
// A copy of text without '/', '.' and ':' (static).
const char* safeFileName(const char* text);
// stripFolder into one of ten rotating texts.
const char* shortFileName(const char* path);

}  // namespace engine
