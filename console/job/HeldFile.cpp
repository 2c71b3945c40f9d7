// An album's file between its passes (HeldFile.h).
#include "job/HeldFile.h"

#include "job/Job.h"

#include "WaveErrors.h"

#include <tuple>

namespace ampliva {

void ReleaseFile(TRunState& S) noexcept {
  S.InWave.FileHandle.Close();
  for (auto& Buffer : S.BlockPool)
    Buffer.reset();
  S.StoredOut = {};
  S.TapFloats = {};
  // A named output has nothing left to undo: this closes it and its folder.
  S.OutWave.DiscardOutput();
  S.ContainerTarget.Close();
}

void ReopenInput(TRunState& S) {
  const TExtWaveFile& In = S.InWave;
  const auto Measured = std::make_tuple(S.InputId.Device, S.InputId.Inode, In.wFormatTag,
                                        In.nChannels, In.nSamplesPerSec, In.wBitsPerSample,
                                        In.nBlockAlign, S.DataStart, S.TotalFrames);
  OpenInput(S, true);
  // The same file (not another put at its name since), with the same layout.
  if (std::make_tuple(S.InputId.Device, S.InputId.Inode, In.wFormatTag, In.nChannels,
                      In.nSamplesPerSec, In.wBitsPerSample, In.nBlockAlign, S.DataStart,
                      S.TotalFrames) != Measured)
    throw EInOutError("Input file \"" + S.InPath + "\" changed after it was measured.");
}

} // namespace ampliva
