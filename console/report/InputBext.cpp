// The loudness an input's bext chunk claims (InputBext.h).
#include "report/InputBext.h"

#include "loudness/Tolerances.h"

#include "KeptChunks.h"
#include "report/LoudnessReport.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace ampliva {

namespace {

// The order is that of the fields in the chunk, which the index arithmetic in Disagreeing relies
// on; the report texts print true peak, index 2, last.
struct TClaimed {
  double Values[5]; // integrated, range, true peak, max momentary, max short-term
};

// The claim of the input's first bext chunk of version 2 or later, where it differs.
std::optional<TClaimed> Disagreeing(const TRunState& S) {
  if (!S.Command.Containers || !S.InMeter || !S.InputMeasured || !S.InWave.FileHandle.IsOpen())
    return std::nullopt;
  for (const TKeptChunk& C : ReadKeptChunks(S.InWave.FileHandle.Fd())) {
    // The last of the five two-byte fields starts at 420 and ends at 422, so this check covers
    // every read below. A shorter chunk is passed over and the search goes on.
    if (C.Id != "bext" || C.Body.size() < 422)
      continue;
    const auto Field = [&C](std::size_t At) {
      // Low byte first, in hundredths; the cast restores the sign. Bytes 04 F7 make 0xF704, which
      // is -2300 as int16_t, so -23.00.
      return static_cast<int16_t>(C.Body[At] | C.Body[At + 1] << 8) / 100.0;
    };
    // The first bext chunk long enough settles the matter: an older version ends the search, even
    // if another chunk follows.
    if ((C.Body[346] | C.Body[347] << 8) < 2)
      return std::nullopt;
    const TLoudness In = S.InMeter->Result();
    // Must stay in the order of TClaimed::Values, since the loop compares by index.
    const double Measured[5] = {In.IntegratedLufs, In.RangeLu, In.TruePeakDbtp, In.MaxMomentaryLufs,
                                In.MaxShortTermLufs};
    TClaimed Claim{};
    bool Differs = false;
    for (std::size_t I = 0; I < 5; ++I) {
      Claim.Values[I] = Field(412 + 2 * I);
      // The range and maxima are compared only where the report measured them.
      const bool Known = I == 0 || I == 2 || S.Command.JobReport != TReportForm::None;
      // Written as a negated "within tolerance" so that a NaN measurement counts as differing, as
      // an infinite one does.
      Differs |= Known && !(std::fabs(Claim.Values[I] - Measured[I]) <= BextToleranceDb);
    }
    // One differing figure returns all five, including those that were not compared.
    if (Differs)
      return Claim;
    return std::nullopt;
  }
  return std::nullopt;
}

} // namespace

std::string InputBextLine(const TRunState& S) {
  const std::optional<TClaimed> Claim = Disagreeing(S);
  if (!Claim)
    return "";
  return "Input bext claims: integrated " + DbText(Claim->Values[0]) + " LUFS | range " +
         DbText(Claim->Values[1]) + " LU | max momentary " + DbText(Claim->Values[3]) +
         " LUFS | max short-term " + DbText(Claim->Values[4]) + " LUFS | true peak " +
         DbText(Claim->Values[2]) + " dBTP (not what it measures)\r\n";
}

// The leading comma means this must follow another member of an open JSON object.
std::string InputBextJson(const TRunState& S) {
  const std::optional<TClaimed> Claim = Disagreeing(S);
  if (!Claim)
    return "";
  return ",\"input_bext\":{\"integrated_lufs\":" + DbText(Claim->Values[0]) +
         ",\"loudness_range_lu\":" + DbText(Claim->Values[1]) +
         ",\"max_momentary_lufs\":" + DbText(Claim->Values[3]) +
         ",\"max_short_term_lufs\":" + DbText(Claim->Values[4]) +
         ",\"true_peak_dbtp\":" + DbText(Claim->Values[2]) + "}";
}

} // namespace ampliva
