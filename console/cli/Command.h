// The command line read once: the mode, the run (one file, the report alone, a folder or an album),
// the report, and how the inputs are read. The run takes every such decision from this value and
// reads the options again only for their values (targets, factors, the output type).
#pragma once

#include "cli/ParamList.h"

namespace ampliva {

// Which pair of options sets the curve: /b /l, else /a /m, else /u.
enum class TMode { None, Manual, Automatic, Loudness };

// The loudness report's form: none, lines of text, or one JSON object as the last line.
enum class TReportForm { None, Text, Json };

// What the command line runs: the usage text (no job), one file, the report alone (an input and
// /r, no mode option), every file of a folder, or a folder as an album (/g, not in manual mode).
enum class TRunKind { Usage, Single, Report, Folder, Album };

struct TCommand {
  TMode Mode = TMode::None;
  TRunKind Kind = TRunKind::Usage;
  TReportForm Report = TReportForm::None; // what /r asks to be printed
  // The figures a file's job measures: the report's, or the report's text figures where a file of
  // a folder run or a dry run outside loudness mode needs them for its summary or closing lines.
  TReportForm JobReport = TReportForm::None;
  bool DryRun = false;    // /n: nothing is written
  bool Overwrite = false; // /y: outputs that exist are replaced without a question
  bool DualMono = false;  // /d: a mono input is measured as on both loudspeakers of a pair
  // Loudness mode, the report and folder runs read extensible headers and read every header as
  // written (a damaged one fails with its fault); manual and automatic runs of one file keep
  // refusing extensible files and keep their lenient reading.
  bool NewReading = false;
  // Loudness mode, the report alone and folder runs read and write the other containers; a
  // single-file manual or automatic run reads and writes RIFF WAVE alone, whatever the names.
  bool Containers = false;

  bool Manual() const { return Mode == TMode::Manual; }
  bool Automatic() const { return Mode == TMode::Automatic; }
  bool Loudness() const { return Mode == TMode::Loudness; }
  bool InSet() const { return Kind == TRunKind::Folder || Kind == TRunKind::Album; }
};

// The decisions of the option list.
TCommand ReadCommand(const TParamList& Params);

} // namespace ampliva
