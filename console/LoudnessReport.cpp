// The lines of loudness mode and of the report: text, or one JSON object.
#include "Figures.h"
#include "LoudnessRun.h"
#include "WaveUI.h"

#include <charconv>
#include <cmath>
#include <strings.h>

namespace ampliva {

namespace {

// Decibels with two decimals; a figure that does not exist (silence) is "-inf".
std::string Db(double Value) {
  return std::isfinite(Value) ? FormatFixed(Value, 0) : "-inf";
}

// The same in JSON: null where there is no figure.
std::string JsonDb(double Value) {
  return std::isfinite(Value) ? FormatFixed(Value, 0) : "null";
}

// A factor as the single it is, to nine significant digits (enough to give the same single back).
std::string Factor(float Value) {
  char Text[32];
  const auto End = std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::general, 9);
  return std::string(Text, End.ptr);
}

std::string TextLine(const char* Label, const TLoudness& L) {
  return std::string(Label) + "integrated " + Db(L.IntegratedLufs) + " LUFS | range " +
         Db(L.RangeLu) + " LU | max momentary " + Db(L.MaxMomentaryLufs) +
         " LUFS | max short-term " + Db(L.MaxShortTermLufs) + " LUFS | true peak " +
         Db(L.TruePeakDbtp) + " dBTP | sample peak " + Db(L.SamplePeakDbfs) + " dBFS\r\n";
}

std::string JsonObject(const TLoudness& L) {
  return "{\"integrated_lufs\":" + JsonDb(L.IntegratedLufs) +
         ",\"loudness_range_lu\":" + JsonDb(L.RangeLu) +
         ",\"max_momentary_lufs\":" + JsonDb(L.MaxMomentaryLufs) +
         ",\"max_short_term_lufs\":" + JsonDb(L.MaxShortTermLufs) +
         ",\"true_peak_dbtp\":" + JsonDb(L.TruePeakDbtp) +
         ",\"sample_peak_dbfs\":" + JsonDb(L.SamplePeakDbfs) + "}";
}

} // namespace

TReportForm ReportFormOf(const TParamList& Params) {
  if (::strcasecmp(Params.Value("r").c_str(), "json") == 0)
    return TReportForm::Json;
  return Params.Flag("r") || Params.Given("r") ? TReportForm::Text : TReportForm::None;
}

void PrintLoudnessLines(TRunState& S) {
  const bool Job = S.OutMeter != nullptr;
  if (S.LoudnessMode) {
    const TLoudness In = S.InMeter->Result();
    const TLoudness Out = S.OutMeter->Result();
    ConsoleWrite("Boost factor: " + Factor(S.BoostFactor) +
                 " | Limit factor: " + Factor(S.LimitFactor) + "\r\n");
    ConsoleWrite("Input:  integrated " + Db(In.IntegratedLufs) + " LUFS | true peak " +
                 Db(In.TruePeakDbtp) + " dBTP\r\n");
    ConsoleWrite("Output: integrated " + Db(Out.IntegratedLufs) + " LUFS | true peak " +
                 Db(Out.TruePeakDbtp) + " dBTP\r\n");
  }
  if (S.ReportForm == TReportForm::Text) {
    ConsoleWrite(TextLine("Input loudness:  ", S.InMeter->Result()));
    if (Job)
      ConsoleWrite(TextLine("Output loudness: ", S.OutMeter->Result()));
  } else if (S.ReportForm == TReportForm::Json) {
    std::string Json = "{\"input\":" + JsonObject(S.InMeter->Result());
    if (Job)
      Json += ",\"output\":" + JsonObject(S.OutMeter->Result()) +
              ",\"boost_factor\":" + Factor(S.BoostFactor) +
              ",\"limit_factor\":" + Factor(S.LimitFactor);
    S.ReportJson = Json + "}";
  }
  ConsoleFlush();
}

} // namespace ampliva
