// The files of a folder run: the two folders, the listing and the one question.
#pragma once

#include "FileHandle.h"
#include "Loudness.h"
#include "run/RunState.h"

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
  double GainDb = 0, CurveDb = 0; // the factors in plain words (GainWords.h)
  std::string Error;              // the error line's message; empty for a finished file
  std::string Skipped; // why the entry is not run at all (a link refused, not a regular file,
                       // unreadable); empty for a file of the set
  // The earlier output is kept: the overwrite question was answered no (Skipped says so too, so
  // that the file is not run).
  bool Kept = false;
  // A finished file whose input ends before its data chunk's declared end: the frames declared
  // and those read.
  bool Truncated = false;
  uint32_t FramesDeclared = 0, FramesRead = 0;
  bool DualMono = false; // its mono input was measured as dual mono (/d)
};

// An album's figures: its input and its output measured as one programme.
struct TAlbumFigures {
  TLoudness In, Out;
};

// The input folder, which must exist, and the output folder, made where it is missing (under its
// held parent), both reached by the checked walk and held; they may not be one folder. Raises
// EInOutError with the message of each refusal.
// A dry run (Dry) makes no folder: a missing output folder is stood in for by the input folder,
// which only names the outputs that would be written.
TFolderSet OpenFolders(const std::string& InFolder, const std::string& OutFolder, bool Dry = false);
// Every entry with an audio name (.wav .wave .rf64 .w64 .aif .aiff .aifc .caf .flac .ogg .oga
// .opus .mp3, in any case) directly in the input folder, sorted
// by name: the regular files with the frames their headers promise, and a row for each other
// entry with why it is skipped. Sets Folders.Inputs. Raises where there is no such entry.
std::vector<TFileResult> ListFiles(TFolderSet& Folders);
// The one overwrite question of the set, before anything runs: asked where outputs exist and /y
// is not given; sets Folders.Overwrite. A "no" keeps every earlier output: those files are marked
// Kept and not run.
void AskForTheSet(const TRunState& S, TFolderSet& Folders, std::vector<TFileResult>& Files);
// The files run at once: one for each core.
unsigned FolderWorkers();

} // namespace ampliva
