// An album (Album.h).
#include "folder/Album.h"

#include "folder/SetFiles.h"
#include "folder/SetProgress.h"
#include "job/HeldFile.h"
#include "job/Job.h"
#include "loudness/LoudnessMode.h"

#include "CheckedMath.h"
#include "WaveErrors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

namespace ampliva {

namespace {

// The album's figures: the files' inputs and outputs each as one programme. Its integrated
// loudness and range gate the files' blocks together; its maxima and peaks are the largest of its
// files'.
TAlbumFigures AlbumFigures(const std::vector<std::unique_ptr<TRunState>>& Runs) {
  std::vector<const TLoudnessMeter*> In, Out;
  for (const auto& S : Runs) {
    if (!S || !S->InMeter || !S->OutMeter)
      continue;
    In.push_back(S->InMeter.get());
    Out.push_back(S->OutMeter.get());
  }
  const auto Programme = [](const std::vector<const TLoudnessMeter*>& Meters) {
    // The largest of a figure in dB; NaN where a meter does not measure it.
    const auto Largest = [&Meters](double (TLoudnessMeter::*Figure)() const, bool Amplitude) {
      double Most = -std::numeric_limits<double>::infinity();
      for (const TLoudnessMeter* M : Meters) {
        const double Value = (M->*Figure)();
        if (std::isnan(Value))
          return Value;
        Most = std::max(Most, Amplitude ? AmplitudeToDb(Value) : Value);
      }
      return Most;
    };
    return TLoudness{PooledIntegrated(Meters),
                     PooledRange(Meters),
                     Largest(&TLoudnessMeter::MaxMomentary, false),
                     Largest(&TLoudnessMeter::MaxShortTerm, false),
                     Largest(&TLoudnessMeter::TruePeak, true),
                     Largest(&TLoudnessMeter::SamplePeak, true)};
  };
  return {Programme(In), Programme(Out)};
}

} // namespace

int RunAlbum(TRunState& Set, const TFolderSet& Folders, std::vector<TFileResult>& Files,
             TErrorPause Pause) {
  TSetProgress Progress(Files, 2);
  std::vector<std::unique_ptr<TRunState>> Runs(Files.size());
  OnWorkers(
      EveryFile(Files),
      [&](std::size_t I) {
        Guarded(Runs[I], Files[I], [&] {
          Runs[I] = FileRun(Set, Folders, Files[I], Progress.Counter());
          AnalyseFile(*Runs[I]);
        });
        if (Runs[I])
          ReleaseFile(*Runs[I]);
      },
      Progress, false);

  // The set's one curve, from the files that could be measured.
  std::vector<std::size_t> Measured;
  std::vector<TRunState*> Album;
  for (std::size_t I = 0; I < Files.size(); ++I)
    if (Files[I].Error.empty() && Files[I].Skipped.empty()) {
      Measured.push_back(I);
      Album.push_back(Runs[I].get());
    }
  std::string AlbumError;
  std::optional<float> Average; // automatic mode's: the average block level of every file's blocks
  if (!Album.empty()) {
    try {
      if (Set.Command.Loudness()) {
        for (TRunState* S : Album)
          S->Threads = 0; // the search measures a file at a time on every core
        const TFileHold Hold{ReopenInput, ReleaseFile};
        SearchLoudness(Album, &Hold);
        for (TRunState* S : Album)
          S->Threads = 1; // the writes share the cores again
      } else {
        long double Sum = 0;
        uint64_t Blocks = 0;
        for (const TRunState* S : Album) {
          Sum += S->Stats.HalfRangeSum;
          Blocks += S->Stats.BlocksDone;
        }
        if (Blocks == 0)
          throw EInvalidOp();
        Average = AmpToDB(StoreSingle(Sum / Blocks));
      }
    } catch (const std::bad_alloc&) {
      AlbumError = EOutOfMemory().what();
    } catch (const std::exception& Error) {
      AlbumError = Error.what();
    }
  }
  if (!AlbumError.empty()) {
    for (std::size_t I : Measured) {
      Files[I].Error = AlbumError;
      Progress.Ended(I, true);
    }
    Measured.clear();
  }

  OnWorkers(
      Measured,
      [&](std::size_t I) {
        TRunState& S = *Runs[I];
        Guarded(Runs[I], Files[I], [&] {
          // The rest of the file's job, with the album's curve.
          ReopenInput(S);
          ChooseFactors(S, Average);
          WriteFile(S);
          Keep(S, Files[I]);
        });
        ReleaseFile(S);
      },
      Progress, true);
  Progress.Print(true);
  Progress.Finish();

  const TAlbumFigures Figures = AlbumFigures(Runs);
  // The album as written, measured as one programme, on its target as a single run's output;
  // judged where every file was written (a failed one is listed already).
  bool Missed = false;
  if (Set.Command.Loudness() && !Measured.empty() && !Progress.Failed()) {
    std::vector<const TRunState*> Written;
    for (std::size_t I : Measured)
      Written.push_back(Runs[I].get());
    try {
      CheckAlbumLoudness(Written);
    } catch (const std::exception& Error) {
      Missed = true;
      ShowError(Error, [] {});
    }
  }
  return Summarise(Set, Files, &Figures, Progress.Failed() || Missed, Pause);
}

} // namespace ampliva
