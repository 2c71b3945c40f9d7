// The summary of a folder run: a table for the terminal, and one JSON object.
#pragma once

#include "folder/FolderSet.h"

#include <string>
#include <vector>

namespace ampliva {

// The summary: a table with a row for each file (its input's and output's integrated loudness and
// true peak, the gain and the curve's lowering of the peaks in dB, its status), narrow enough for
// an 80-column terminal with names of a dozen columns, then the album's figures where there is an
// album.
std::string SummaryTable(const std::vector<TFileResult>& Files, const TAlbumFigures* Album);
// The same as one JSON object: {"files":[...],"album":{...}}.
std::string SummaryJson(const std::vector<TFileResult>& Files, const TAlbumFigures* Album);

} // namespace ampliva
