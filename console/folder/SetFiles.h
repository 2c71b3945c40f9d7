// The files of a folder run as runs of their own: each set up as the set's command says, run
// guarded (a file that fails never ends the set), and what each leaves for the summary.
#pragma once

#include "folder/FolderSet.h"
#include "run/RunState.h"

#include "WaveUI.h"

#include <functional>
#include <memory>
#include <vector>

namespace ampliva {

// One file's run, set up as the set's command says: silent, its frames counted to the set's
// progress, its loudness measured for the summary, one core of its own.
std::unique_ptr<TRunState> FileRun(const TRunState& Set, const TFolderSet& Folders,
                                   const TFileResult& File, std::function<void(uint32_t)> Counter);

// Runs Step on a file's run, Run (made by Step where it is not yet); whatever it throws, of any
// type, undoes the file's output and becomes the file's error: a file that fails never ends the
// set, nor the process.
void Guarded(const std::unique_ptr<TRunState>& Run, TFileResult& R,
             const std::function<void()>& Step) noexcept;

// What a finished file's run leaves for the summary.
void Keep(const TRunState& S, TFileResult& R);

// The indices of every file of the set (not the entries skipped), the longest first: the cores then
// end the set together, not one of them with a long file the other waits for.
std::vector<std::size_t> EveryFile(const std::vector<TFileResult>& Files);

// The set's end: the summary (and its JSON object for /r=json), the pause after error lines, and
// the exit code.
int Summarise(TRunState& Set, const std::vector<TFileResult>& Files, const TAlbumFigures* Album,
              bool Failed, TErrorPause Pause);

} // namespace ampliva
