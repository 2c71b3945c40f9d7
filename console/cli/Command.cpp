// The command line read once (Command.h).
#include "cli/Command.h"

#include <strings.h>

namespace ampliva {

namespace {

// /r gives the text, /r=json the JSON object; any other value of r is the text.
TReportForm ReportFormOf(const TParamList& Params) {
  if (::strcasecmp(Params.Value("r").c_str(), "json") == 0)
    return TReportForm::Json;
  return Params.Flag("r") || Params.Given("r") ? TReportForm::Text : TReportForm::None;
}

TMode ModeOf(const TParamList& Params) {
  if (Params.Given("b") && Params.Given("l"))
    return TMode::Manual;
  if (Params.Given("a") && Params.Given("m"))
    return TMode::Automatic;
  if (Params.Given("u"))
    return TMode::Loudness;
  return TMode::None;
}

TRunKind KindOf(const TParamList& Params, TMode Mode, TReportForm Report) {
  if (Mode != TMode::None && Params.Given("f") && Params.Given("o") && !Params.Given("i"))
    return Params.Flag("g") && Mode != TMode::Manual ? TRunKind::Album : TRunKind::Folder;
  if (Mode != TMode::None && Params.Given("i") && Params.Given("o"))
    return TRunKind::Single;
  // A report alone needs only the input; a mode option that makes no job (half a pair, /p without
  // /u) is the usage error it is without /r.
  bool ModeOption = false;
  for (const char* Name : {"b", "l", "a", "m", "u", "p"})
    ModeOption = ModeOption || Params.Given(Name);
  if (Report != TReportForm::None && Params.Given("i") && !ModeOption)
    return TRunKind::Report;
  return TRunKind::Usage;
}

} // namespace

TCommand ReadCommand(const TParamList& Params) {
  TCommand C;
  C.Mode = ModeOf(Params);
  C.Report = ReportFormOf(Params);
  C.Kind = KindOf(Params, C.Mode, C.Report);
  C.DryRun = Params.Flag("n");
  C.Overwrite = Params.Flag("y");
  C.DualMono = Params.Flag("d");
  C.NewReading = C.Loudness() || C.Report != TReportForm::None || C.InSet();
  C.Containers = C.Loudness() || C.Kind == TRunKind::Report || C.InSet();
  const bool Needs = C.InSet() || (C.DryRun && !C.Loudness());
  C.JobReport =
      C.Report == TReportForm::None && !C.Loudness() && Needs ? TReportForm::Text : C.Report;
  return C;
}

} // namespace ampliva
