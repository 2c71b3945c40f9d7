// The lines of loudness mode and of the report: text, or one JSON object.
#include "report/LoudnessReport.h"

#include "loudness/DualMono.h"
#include "report/GainWords.h"
#include "report/InputBext.h"
#include "run/Figures.h"
#include "run/RunConsole.h"

#include "WaveUI.h"

#include <charconv>
#include <cmath>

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

// A JSON string from which every byte of the text can be recovered, and which is itself safe to
// print on a terminal: quotes and backslashes escaped; control characters, DEL, C1 and the
// bidirectional controls as \u escapes of their code points; each byte that begins no valid
// UTF-8 (a path may hold any bytes) as the lone surrogate U+DC80..U+DCFF, the convention by which
// Python's surrogateescape gives the bytes back.
std::string JsonString(const std::string& Text) {
  static const char Hex[] = "0123456789abcdef";
  const auto Escaped = [](std::string& Out, unsigned Value) {
    Out += "\\u";
    for (int Shift = 12; Shift >= 0; Shift -= 4)
      Out += Hex[(Value >> Shift) & 15];
  };
  std::string Out = "\"";
  for (std::size_t I = 0; I < Text.size();) {
    const std::optional<TCodePoint> Point = Utf8At(std::string_view(Text).substr(I));
    if (!Point) {
      Escaped(Out, 0xDC00 + static_cast<unsigned char>(Text[I]));
      ++I;
      continue;
    }
    if (Point->Value == '"' || Point->Value == '\\') {
      Out += '\\';
      Out += static_cast<char>(Point->Value);
    } else if (SteersTerminal(Point->Value)) {
      Escaped(Out, Point->Value);
    } else {
      Out.append(Text, I, Point->Length);
    }
    I += Point->Length;
  }
  return Out + "\"";
}

} // namespace

std::string TruncatedLine(const TRunState& S) {
  return "Input truncated: its data chunk declares " + std::to_string(S.DeclaredFrames) +
         " frames, the file holds " + std::to_string(S.TotalFrames) + "; those were read.\r\n";
}

std::string TruncatedJson(const TRunState& S) {
  if (!S.Truncated)
    return "";
  return ",\"truncated\":true,\"frames_declared\":" + std::to_string(S.DeclaredFrames) +
         ",\"frames_read\":" + std::to_string(S.TotalFrames);
}

std::string ErrorJson(const TRunState& S, const std::string& Message) {
  std::string Json = "{";
  if (S.InputMeasured && S.InMeter)
    Json += "\"input\":" + JsonObject(S.InMeter->Result()) + ",";
  return Json + "\"error\":" + JsonString(Message) + "}";
}

void PrintLoudnessLines(TRunState& S) {
  const bool Job = S.OutMeter != nullptr;
  // The factors in plain words: the gain, and how far the curve bends the input's peaks down.
  const double Gain = GainDb(S.BoostFactor, S.LimitFactor);
  const double Curve = S.InMeter ? CurveDb(S.BoostFactor, S.InMeter->SamplePeak()) : 0.0;
  // A truncated input is measured and boosted as far as it goes, and never passes for whole.
  if (S.Truncated && (S.Command.Loudness() || S.Command.JobReport == TReportForm::Text))
    Say(S, TruncatedLine(S));
  if (S.Command.Loudness()) {
    const TLoudness In = S.InMeter->Result();
    const TLoudness Out = S.OutMeter->Result();
    Say(S, "Boost factor: " + Factor(S.BoostFactor) + " | Limit factor: " + Factor(S.LimitFactor) +
               "\r\n");
    Say(S, GainLine(Gain, Curve));
    Say(S, "Search: " + std::to_string(S.SearchMeasured) + " candidate outputs measured in " +
               std::to_string(S.SearchRounds) + (S.SearchRounds == 1 ? " round, " : " rounds, ") +
               std::to_string(S.Writes) + (S.Writes == 1 ? " write\r\n" : " writes\r\n"));
    Say(S, "Input:  integrated " + Db(In.IntegratedLufs) + " LUFS | true peak " +
               Db(In.TruePeakDbtp) + " dBTP\r\n");
    Say(S, "Output: integrated " + Db(Out.IntegratedLufs) + " LUFS | true peak " +
               Db(Out.TruePeakDbtp) + " dBTP\r\n");
  }
  if (S.Command.JobReport == TReportForm::Text) {
    if (Job && !S.Command.Loudness())
      Say(S, GainLine(Gain, Curve));
    Say(S, DualMonoLine(S));
    Say(S, TextLine("Input loudness:  ", S.InMeter->Result()));
    Say(S, InputBextLine(S));
    if (Job)
      Say(S, TextLine("Output loudness: ", S.OutMeter->Result()));
  } else if (S.Command.JobReport == TReportForm::Json) {
    std::string Json = "{\"input\":" + JsonObject(S.InMeter->Result()) + TruncatedJson(S) +
                       DualMonoJson(S) + InputBextJson(S);
    if (Job)
      Json += ",\"output\":" + JsonObject(S.OutMeter->Result()) +
              ",\"boost_factor\":" + Factor(S.BoostFactor) +
              ",\"limit_factor\":" + Factor(S.LimitFactor) + GainJson(Gain, Curve) +
              (S.Command.DryRun ? ",\"dry_run\":true" : "");
    S.ReportJson = Json + "}";
  }
  SayFlush(S);
}

} // namespace ampliva

namespace ampliva {

std::string DbText(double Value) {
  return Db(Value);
}

std::string FactorText(float Value) {
  return Factor(Value);
}

std::string LoudnessJson(const TLoudness& L) {
  return JsonObject(L);
}

std::string JsonText(const std::string& Text) {
  return JsonString(Text);
}

} // namespace ampliva
