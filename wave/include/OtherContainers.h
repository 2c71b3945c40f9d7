// The containers besides RIFF WAVE that loudness mode, the report and folder runs read: RF64,
// W64, AIFF/AIFC, CAF, FLAC, Ogg Vorbis, Opus and MP3, through libsndfile.
//
// Such a file is decoded once into an unnamed file that holds the same samples as a RIFF WAVE
// file, and the engine reads that as it reads any other: its passes never know which container
// the samples came from. Integer audio keeps its integer codes (the same codes in FLAC and WAV
// give the same output, bit for bit); float audio keeps its values, unscaled.
#pragma once

#include "FileHandle.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ampliva {

// Whether the file behind Fd begins as one of those containers does (read at offset 0 without
// moving the file's position). A RIFF WAVE file, and any file that none of them claims, is left
// to the engine's own reader and its messages.
bool IsOtherContainer(int Fd);

// Decodes the whole file behind Fd (an other container) into an unnamed file holding a RIFF WAVE
// file of its samples, positioned at its start. Shown names the input in messages. A file that
// cannot be decoded, or that ends or breaks before its last frame, raises EWaveError naming it:
// nothing is ever built on half a file.
FileHandle DecodeToWave(int Fd, const std::string& Shown);

// The frames that the file behind Fd announces, where it announces them (folder progress).
std::optional<uint64_t> ContainerFrames(int Fd);

// The containers an output is written in, by its name's ending (in any case): .w64, .rf64, .aif,
// .aiff and .aifc, .caf and .flac, the lossy .mp3, .opus, .ogg and .oga (Vorbis); RIFF WAVE for
// every other name.
enum class TContainer { Wave, W64, Rf64, Aiff, Caf, Flac, Mp3, Opus, Vorbis };
// Whether a container's encoder changes the samples (the output is then checked as decoded).
bool IsLossy(TContainer Container);
TContainer ContainerOfName(const std::string& Name);
// The name's ending as the messages show it (".flac").
const char* ContainerEnding(TContainer Container);

class TExtWaveFile;
// An output in another container takes its samples into an unnamed file first, at the offsets
// they have in the RIFF WAVE file that Out's fields declare (the passes read them back where a
// write is checked or repeated); the engine's own file of the output waits for the container.
// Raises EInOutError "File I/O error writing the output's container.".
FileHandle UnnamedSamples(const TExtWaveFile& Out);
// Writes the finished samples of Out (in the unnamed file that Out.FileHandle holds, laid out as
// Out's fields declare) as Container into Target, from its first byte: the file that the engine
// created and will name, so that the output still takes its name only when whole. Integer codes
// and float values are written as they are: Out's layout must be one that Container holds. A
// failure raises EInOutError "File I/O error writing the output's container." and leaves Target
// to the output's undo.
// Tags, the input's text tags as (INFO identifier, text) pairs (KeptChunks.h), go with the
// samples where the container holds them.
void WriteContainer(const TExtWaveFile& Out, int Target, TContainer Container,
                    const std::vector<std::pair<std::string, std::string>>& Tags = {});

// The two halves of WriteContainer, for a lossy container whose output is checked as decoded
// before it is placed: the samples of Out, each times Gain (float samples), encoded into an
// unnamed file; and that file copied into Target from its first byte.
FileHandle EncodeContainer(const TExtWaveFile& Out, TContainer Container,
                           const std::vector<std::pair<std::string, std::string>>& Tags,
                           float Gain);
void PlaceEncoded(const FileHandle& Encoded, int Target);
// Decodes the encoded file behind Fd block by block into Sink (interleaved floats, frames); returns
// its sample rate. A file that does not decode raises EInOutError "File I/O error writing the
// output's container.".
unsigned DecodeEach(int Fd, const std::function<void(const float*, std::size_t)>& Sink);

} // namespace ampliva
