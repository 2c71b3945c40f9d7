// The steps of one file's job, which a single run and every file of a folder run take alike.
#pragma once

#include "RunState.h"

namespace ampliva {

// From the input's header to the allocated block buffers (InName, and OutName's check against it
// where WithOutput); sets InPath, OutPath, DataStart, TotalFrames and BlockFrames.
void OpenInput(TRunState& S, bool WithOutput);
// An album's file between its passes: its input closed, its block buffers and its output's
// descriptors freed; what was measured of it stays.
void ReleaseFile(TRunState& S) noexcept;
// An album's file opened again for a pass (OpenInput): the input must still be the one measured
// (its format, where its samples start and its frames), else EInOutError.
void ReopenInput(TRunState& S);
// An album's file open while it lives (where Album): opened again, released at the end.
class TOpenWhile {
public:
  TOpenWhile(TRunState& S, bool Album) : S_(Album ? &S : nullptr) {
    if (S_)
      ReopenInput(*S_);
  }
  ~TOpenWhile() {
    if (S_)
      ReleaseFile(*S_);
  }
  TOpenWhile(const TOpenWhile&) = delete;
  TOpenWhile& operator=(const TOpenWhile&) = delete;

private:
  TRunState* S_;
};
// The output's format from the input's and /t, and its sizes.
void SetOutputFormat(TRunState& S);
// Creates the output at OutName, asking before it replaces a file unless the run is quiet.
void CreateOutput(TRunState& S);
// The whole job: the input opened, the factors chosen by the run's mode, the output written,
// measured where loudness counts, and named.
void RunJob(TRunState& S);

} // namespace ampliva
