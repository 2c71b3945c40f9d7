// The containers besides RIFF WAVE in a run (Containers.h).
#include "Containers.h"

#include "KeptChunks.h"
#include "LoudnessChunk.h"
#include "OtherContainers.h"
#include "SampleLayout.h"

#include <optional>
#include <sys/stat.h>

namespace ampliva {

bool TakesContainers(const TRunState& S) {
  return S.SetInputs || S.LoudnessMode || (!S.ManualMode && !S.AutoMode);
}

void ChooseOutputContainer(TRunState& S) {
  S.OutContainer = TakesContainers(S) ? ContainerOfName(S.OutName) : TContainer::Wave;
  if (S.OutContainer == TContainer::Wave)
    return;
  struct stat St {};
  if (::fstatat(S.OutFrom, S.OutName.c_str(), &St, 0) == 0 && !S_ISREG(St.st_mode) &&
      !S_ISDIR(St.st_mode))
    throw EInOutError("Output file \"" + S.OutPath + "\" is a FIFO, socket or device: a " +
                      ContainerEnding(S.OutContainer) + " output is written only to a file.");
  if (S.OutContainer != TContainer::Flac)
    return;
  const std::string Type = S.ParamList.Value("t");
  if (Type == "f" || Type == "F" || Type == "4")
    throw EWaveError("A .flac output holds integer samples of 8, 16 or 24 bits: /t=" + Type +
                     " cannot be written to it.");
  const TSampleLayout Layout = TransferLayout(S.OutWave);
  if (Layout.IsFloat() || Layout.Bytes() == 4) {
    CopyFormat(S.InWave, S.OutWave, TSampleLayout::FilledInteger(3));
    SetSizes(S.OutWave, S.TotalFrames);
  }
}

void DivertOutput(TRunState& S) {
  if (S.OutContainer == TContainer::Wave)
    return;
  FileHandle Samples = UnnamedSamples(S.OutWave);
  S.ContainerTarget = std::move(S.OutWave.FileHandle);
  S.OutWave.FileHandle = std::move(Samples);
}

bool WritesBext(const TRunState& S) {
  return S.LoudnessMode && S.OutContainer == TContainer::Wave;
}

void WriteOutputContainer(TRunState& S) {
  if (!TakesContainers(S))
    return;
  // The input's bext, iXML and LIST chunks (a decoded container's tags among them).
  const std::vector<TKeptChunk> Kept = ReadKeptChunks(S.InWave.FileHandle.Fd());
  if (S.OutContainer == TContainer::Wave) {
    std::optional<TBextLoudness> Loudness;
    if (WritesBext(S) && S.OutMeter) {
      const TLoudness L = S.OutMeter->Result();
      Loudness = TBextLoudness{L.IntegratedLufs, L.RangeLu, L.TruePeakDbtp, L.MaxMomentaryLufs,
                               L.MaxShortTermLufs};
    }
    AppendChunks(S.OutWave, OutputChunks(Kept, S.OutWave, Loudness ? &*Loudness : nullptr));
    return;
  }
  WriteContainer(S.OutWave, S.ContainerTarget.Fd(), S.OutContainer, InfoTags(Kept));
  // The engine names its own file.
  S.OutWave.FileHandle = std::move(S.ContainerTarget);
}

} // namespace ampliva
