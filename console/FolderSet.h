// The files of a folder run: the two folders, the listing, the one question, and the summary.
#pragma once

#include "FileHandle.h"
#include "Loudness.h"
#include "RunState.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ampliva {

struct TFolderSet {
  std::string InShown, OutShown; // the folders as given, which name them in messages
  // The folders, held from the walk that found them to the set's end: every input is opened and
  // every output created relative to them, so that a folder swapped for a link meanwhile changes
  // nothing.
  FileHandle In, Out;
  bool Overwrite = false; // outputs that exist are replaced
  // The set's inputs, which no output may be.
  std::shared_ptr<const std::vector<TFileId>> Inputs;
};

// One file of the set and what became of it.
struct TFileResult {
  std::string Name;
  uint64_t Frames = 0; // the frames its header promises, for the progress (0: unreadable)
  std::optional<TLoudness> In, Out;
  float Boost = 0, Limit = 0;
  std::string Error;   // the error line's message; empty for a finished file
  std::string Skipped; // why the entry is not run at all (a link refused, not a regular file,
                       // unreadable); empty for a file of the set
  // A finished file whose input ends before its data chunk's declared end: the frames declared
  // and those read.
  bool Truncated = false;
  uint32_t FramesDeclared = 0, FramesRead = 0;
};

// An album's figures: its input and its output measured as one programme.
struct TAlbumFigures {
  TLoudness In, Out;
};

// The input folder, which must exist, and the output folder, made where it is missing (under its
// held parent), both reached by the checked walk and held; they may not be one folder. Raises
// EInOutError with the message of each refusal.
TFolderSet OpenFolders(const std::string& InFolder, const std::string& OutFolder);
// Every entry with an audio name (.wav .wave .rf64 .w64 .aif .aiff .aifc .caf .flac .ogg .oga
// .opus .mp3, in any case) directly in the input folder, sorted
// by name: the regular files with the frames their headers promise, and a row for each other
// entry with why it is skipped. Sets Folders.Inputs. Raises where there is no such entry.
std::vector<TFileResult> ListFiles(TFolderSet& Folders);
// The one overwrite question of the set, before anything runs: asked where outputs exist and /y
// is not given; sets Folders.Overwrite.
void AskForTheSet(const TRunState& S, TFolderSet& Folders, const std::vector<TFileResult>& Files);
// The files run at once: one for each core.
unsigned FolderWorkers();

// The summary: a table with a row for each file (its input's and output's integrated loudness and
// true peak, the factors, its status), then the album's figures where there is an album.
std::string SummaryTable(const std::vector<TFileResult>& Files, const TAlbumFigures* Album);
// The same as one JSON object: {"files":[...],"album":{...}}.
std::string SummaryJson(const std::vector<TFileResult>& Files, const TAlbumFigures* Album);

} // namespace ampliva
