// The summary of a folder run: a table of text, or one JSON object.
#include "WaveUI.h"
#include "folder/FolderSet.h"
#include "report/GainWords.h"
#include "report/LoudnessReport.h"

#include <algorithm>
#include <cmath>

namespace ampliva {

namespace {

using TRow = std::vector<std::string>;

std::string Figure(const std::optional<TLoudness>& L, bool Peak) {
  if (!L)
    return "";
  return DbText(Peak ? L->TruePeakDbtp : L->IntegratedLufs);
}

// Columns padded to their widest cell, counted as the terminal draws it: the name to the left,
// the rest to the right, one blank apart (the headings are wider than the figures): the table of
// names up to 18 columns fits an 80-column terminal.
std::string Aligned(const std::vector<TRow>& Rows) {
  std::vector<std::size_t> Width(Rows.front().size(), 0);
  for (const TRow& R : Rows)
    for (std::size_t C = 0; C < R.size(); ++C)
      Width[C] = std::max(Width[C], TerminalColumns(R[C]));
  std::string Text;
  for (const TRow& R : Rows) {
    std::string Line;
    for (std::size_t C = 0; C < R.size(); ++C) {
      const std::string Pad(Width[C] - TerminalColumns(R[C]), ' ');
      Line += C == 0 ? R[C] + Pad : (C == 1 ? "  " : " ") + Pad + R[C];
    }
    while (!Line.empty() && Line.back() == ' ')
      Line.pop_back();
    Text += Line + "\r\n";
  }
  return Text;
}

} // namespace

std::string SummaryTable(const std::vector<TFileResult>& Files, const TAlbumFigures* Album) {
  // B and L stay in the JSON: the table gives the gain and the curve in dB, and fits 80 columns.
  std::vector<TRow> Rows{
      {"file", "in LUFS", "in dBTP", "out LUFS", "out dBTP", "gain dB", "curve dB", "status"}};
  std::size_t Failed = 0, Skipped = 0, Kept = 0;
  for (const TFileResult& F : Files) {
    if (F.Kept) {
      ++Kept;
      Rows.push_back({TerminalSafe(F.Name), "", "", "", "", "", "", "kept"});
      continue;
    }
    if (!F.Skipped.empty()) {
      ++Skipped;
      Rows.push_back({TerminalSafe(F.Name), "", "", "", "", "", "", "skipped: " + F.Skipped});
      continue;
    }
    const bool Ok = F.Error.empty();
    Failed += Ok ? 0 : 1;
    Rows.push_back({TerminalSafe(F.Name), Figure(F.In, false), Figure(F.In, true),
                    Figure(F.Out, false), Figure(F.Out, true), Ok ? SignedDb(F.GainDb) : "",
                    Ok ? DbText(F.CurveDb) : "",
                    !Ok           ? "failed"
                    : F.Truncated ? "truncated"
                                  : "done"});
  }
  if (Album)
    Rows.push_back({"album", DbText(Album->In.IntegratedLufs), DbText(Album->In.TruePeakDbtp),
                    DbText(Album->Out.IntegratedLufs), DbText(Album->Out.TruePeakDbtp), "", "",
                    ""});
  const std::size_t Run = Files.size() - Skipped - Kept;
  return Aligned(Rows) + std::to_string(Run - Failed) + " of " + std::to_string(Run) +
         " files done, " + std::to_string(Failed) + " failed" +
         (Kept ? ", " + std::to_string(Kept) + " kept" : "") +
         (Skipped ? ", " + std::to_string(Skipped) + " skipped" : "") + ".\r\n";
}

std::string SummaryJson(const std::vector<TFileResult>& Files, const TAlbumFigures* Album) {
  std::string Json = "{\"files\":[";
  for (std::size_t I = 0; I < Files.size(); ++I) {
    const TFileResult& F = Files[I];
    Json += I ? ",{" : "{";
    Json += "\"name\":" + JsonText(F.Name);
    if (F.Kept) {
      Json += ",\"kept\":true}";
      continue;
    }
    if (!F.Skipped.empty()) {
      Json += ",\"skipped\":" + JsonText(F.Skipped) + "}";
      continue;
    }
    if (F.In)
      Json += ",\"input\":" + LoudnessJson(*F.In);
    if (F.DualMono)
      Json += ",\"dual_mono\":true";
    if (F.Error.empty()) {
      if (F.Out)
        Json += ",\"output\":" + LoudnessJson(*F.Out);
      Json += ",\"boost_factor\":" + FactorText(F.Boost) +
              ",\"limit_factor\":" + FactorText(F.Limit) + GainJson(F.GainDb, F.CurveDb);
      if (F.Truncated)
        Json += ",\"truncated\":true,\"frames_declared\":" + std::to_string(F.FramesDeclared) +
                ",\"frames_read\":" + std::to_string(F.FramesRead);
    } else {
      Json += ",\"error\":" + JsonText(F.Error);
    }
    Json += "}";
  }
  Json += "]";
  if (Album)
    Json += ",\"album\":{\"input\":" + LoudnessJson(Album->In) +
            ",\"output\":" + LoudnessJson(Album->Out) + "}";
  return Json + "}";
}

} // namespace ampliva
