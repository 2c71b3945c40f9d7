#include "job/DryRun.h"

#include "SampleLayout.h"
#include "WaveUI.h"
#include "loudness/LoudnessMode.h"
#include "passes/CandidatePass.h"

namespace ampliva {

void MeasureDryOutput(TRunState& S) {
  if (!S.InputMeasured) {
    // After automatic mode's analysis pass the input is read once more from its first sample.
    S.InWave.FileHandle.Seek(S.DataStart);
    MeasureInput(S);
  }
  // The same meter as the real job's output, through the same curve and rounding: its figures
  // are those the written file would measure.
  std::vector<std::unique_ptr<TLoudnessMeter>> Measured = MeasureCandidates(
      S, {TFactors{S.BoostFactor, S.LimitFactor}}, [&S] { return OutputMeter(S); });
  S.OutMeter = std::move(Measured.front());
  S.OutMeter->Close();
}

std::string DryRunLine(const TRunState& S) {
  const TSampleLayout Layout = TransferLayout(S.OutWave);
  const std::string Type =
      Layout.IsFloat() ? "float" : std::to_string(Layout.ValidBits()) + "-bit integer";
  return "Dry run: \"" + TerminalSafe(S.OutPath) + "\" would hold " +
         std::to_string(S.TotalFrames) + " frames of " + Type +
         " samples; nothing was written.\r\n";
}

} // namespace ampliva
