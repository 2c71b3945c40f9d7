// An album (/g): one curve for every file of a folder run.
#pragma once

#include "folder/FolderSet.h"
#include "run/RunState.h"

#include "WaveUI.h"

#include <vector>

namespace ampliva {

// An album: every file measured, one curve for the set (loudness mode's search over the files as
// one programme, or automatic mode's calibration on the average level of all their blocks), then
// every file written with it and checked as written. A file is open only while a pass reads or
// writes it, and between the passes only its measured figures are kept: an album of a thousand
// files fits in the descriptors and the memory of one.
int RunAlbum(TRunState& Set, const TFolderSet& Folders, std::vector<TFileResult>& Files,
             TErrorPause Pause);

} // namespace ampliva
