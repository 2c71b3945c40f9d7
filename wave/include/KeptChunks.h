// The chunks of an input that its outputs keep in loudness mode, the report and folder runs: the
// broadcast extension ("bext"), "iXML" and the "LIST" chunks (INFO tags), read with bounded
// memory, and the text tags they carry for the containers that hold tags instead of chunks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ampliva {

class TExtWaveFile;
struct TBextLoudness;

// One chunk's identifier and body.
struct TKeptChunk {
  std::string Id;
  std::vector<uint8_t> Body;
};

// Every bigger chunk is left out, and the walk stops after so many chunks or bytes: a file of
// millions of chunks, or of one huge one, costs no more than this.
inline constexpr std::size_t KeptChunkBytes = 1 << 20;
inline constexpr std::size_t KeptChunksAtMost = 64;

// The bext, iXML and LIST chunks of the RIFF WAVE file behind Fd (before or after its data
// chunk), in file order, read through positioned reads; none for a file that is not RIFF WAVE.
std::vector<TKeptChunk> ReadKeptChunks(int Fd);

// The text tags of INFO lists (INAM title, IART artist, IPRD album, ICRD date, ICMT comment, ITRK
// track number, IGNR genre), as (INFO identifier, text) pairs.
std::vector<std::pair<std::string, std::string>> InfoTags(const std::vector<TKeptChunk>& Chunks);
// A LIST chunk of type INFO holding Tags; none (an empty body) without tags.
TKeptChunk InfoList(const std::vector<std::pair<std::string, std::string>>& Tags);

// The chunks of a RIFF WAVE output after its data chunk: the input's LIST and iXML chunks, and
// its bext, which with Loudness becomes version 2 with those figures (the input's description,
// originator, dates, time reference and UMID kept, a coding history line of ours appended);
// without an input bext, Loudness gives one of ours.
std::vector<uint8_t> OutputChunks(const std::vector<TKeptChunk>& Input, const TExtWaveFile& Out,
                                  const TBextLoudness* Loudness);

// Appends Chunks (whole chunks, heads included) after the data chunk of the finished RIFF WAVE
// output Out and sets the RIFF size to match. Only a regular file is changed: a stream keeps what
// it was sent. A failure raises EInOutError "File I/O error writing the kept chunks.".
void AppendChunks(const TExtWaveFile& Out, const std::vector<uint8_t>& Chunks);

} // namespace ampliva
