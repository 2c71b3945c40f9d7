// The containers besides RIFF WAVE in a run (Containers.h).
#include "job/Containers.h"

#include "KeptChunks.h"
#include "LoudnessChunk.h"
#include "OtherContainers.h"
#include "SampleLayout.h"
#include "loudness/DualMono.h"
#include "loudness/LoudnessMode.h"
#include "loudness/Tolerances.h"
#include "report/LoudnessReport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace ampliva {

namespace {

// Encodes the lossy output, measures it as decoded and, in loudness mode, corrects it until it
// lands on the target under the ceiling: a gain where the ceiling leaves room for it; else the
// search again, aiming past the loudness the encoder took away and under a ceiling lowered by the
// peak it added (an album's files take the gain alone: their curve is the album's). Fails with the
// figures reached after LossyRounds encodings. Then places it; the decoded figures become the
// output's (the report's, the summary's).
void PlaceLossy(TRunState& S, const std::vector<std::pair<std::string, std::string>>& Tags) {
  const TMeterMode Mode = TMeterMode::TruePeak | (S.Command.JobReport != TReportForm::None
                                                      ? TMeterMode::Range | TMeterMode::Maxima
                                                      : TMeterMode::Integrated);
  const bool Album = S.Command.Kind == TRunKind::Album;
  // An album's file keeps its place in the album: its own loudness as written is its target.
  const double Ceiling = S.CeilingDbtp,
               Target = Album && S.OutMeter ? S.OutMeter->Result().IntegratedLufs : S.TargetLufs;
  float Gain = 1.0f;
  TLoudness Reached{};
  for (unsigned Round = 1; Round <= LossyRounds; ++Round) {
    FileHandle Encoded = EncodeContainer(S.OutWave, S.OutContainer, Tags, Gain);
    auto Meter = std::make_unique<TLoudnessMeter>(InputWeights(S), S.OutWave.nSamplesPerSec, Mode);
    DecodeEach(Encoded.Fd(),
               [&Meter](const float* Samples, std::size_t Frames) { Meter->Add(Samples, Frames); });
    Meter->Close();
    Reached = Meter->Result();
    const double Miss = Target - Reached.IntegratedLufs;
    const double Over = Reached.TruePeakDbtp - Ceiling;
    if (!S.Command.Loudness() || (std::fabs(Miss) <= LossyToleranceLu && Over <= 0)) {
      S.CeilingDbtp = Ceiling;
      S.TargetLufs = Target;
      PlaceEncoded(Encoded, S.ContainerTarget.Fd());
      S.OutMeter = std::move(Meter);
      return;
    }
    if (!std::isfinite(Miss) || !std::isfinite(Over))
      break;
    if (Miss <= -Over - LossyMarginDb || Album) {
      // A gain alone, as far as the target asks and the ceiling allows.
      Gain = static_cast<float>(Gain * std::pow(10.0, std::min(Miss, -Over - LossyMarginDb) / 20));
      continue;
    }
    // The search again, aiming past the loudness the encoder took away and under a
    // ceiling lowered by the peak it added: the curve then holds the peaks a gain
    // alone could not.
    S.TargetLufs += Miss;
    S.CeilingDbtp -= std::max(0.0, Over + LossyMarginDb);
    Gain = 1.0f;
    S.InWave.FileHandle.Seek(S.DataStart);
    S.OutWave.FileHandle.Seek(static_cast<off_t>(28 + S.OutWave.FmtSize));
    try {
      SearchLoudness({&S});
      BoostToLoudness(S);
    } catch (const Exception&) {
      break; // out of reach: the figures reached say so
    }
  }
  S.TargetLufs = Target;
  S.CeilingDbtp = Ceiling;
  throw EWaveError("The " + std::string(ContainerEnding(S.OutContainer)) +
                   " output misses its target as decoded: integrated " +
                   DbText(Reached.IntegratedLufs) + " LUFS, true peak " +
                   DbText(Reached.TruePeakDbtp) + " dBTP, for " + DbText(Target) + " LUFS under " +
                   DbText(Ceiling) + " dBTP.");
}

} // namespace

void ChooseOutputContainer(TRunState& S) {
  S.OutContainer = S.Command.Containers ? ContainerOfName(S.OutName) : TContainer::Wave;
  if (S.OutContainer == TContainer::Wave)
    return;
  struct stat St {};
  if (::fstatat(S.OutFrom, S.OutName.c_str(), &St, 0) == 0 && !S_ISREG(St.st_mode) &&
      !S_ISDIR(St.st_mode))
    throw EInOutError("Output file \"" + S.OutPath + "\" is a FIFO, socket or device: a " +
                      ContainerEnding(S.OutContainer) + " output is written only to a file.");
  if (IsLossy(S.OutContainer)) {
    // An encoder takes floats; what it writes is checked as decoded.
    const unsigned Rate = S.InWave.nSamplesPerSec;
    if (S.OutContainer == TContainer::Opus && Rate != 8000 && Rate != 12000 && Rate != 16000 &&
        Rate != 24000 && Rate != 48000)
      throw EWaveError("An .opus output needs a sample rate of 8, 12, 16, 24 or 48 kHz; the "
                       "input has " +
                       std::to_string(Rate) + " Hz.");
    CopyFormat(S.InWave, S.OutWave, TSampleLayout::Float());
    SetSizes(S.OutWave, S.TotalFrames);
    return;
  }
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

void WriteOutputContainer(TRunState& S) {
  if (!S.Command.Containers)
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
  if (IsLossy(S.OutContainer))
    PlaceLossy(S, InfoTags(Kept));
  else
    WriteContainer(S.OutWave, S.ContainerTarget.Fd(), S.OutContainer, InfoTags(Kept));
  // The engine names its own file.
  S.OutWave.FileHandle = std::move(S.ContainerTarget);
}

} // namespace ampliva
