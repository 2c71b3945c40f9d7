// TExtWaveFile construction and destruction.
#include "WaveEngine.h"
#include "output/OutputPlacement.h"

namespace ampliva {

// A new object: all numbers zero, identifiers zero bytes, an empty chunk list, no file, an empty
// ConvBuffer and AlwaysOverwrite false (the member initialisers in WaveEngine.h).
TExtWaveFile::TExtWaveFile() : Riff(std::make_unique<TRIFF>()) {}

// Closes the file if one is open (FileHandle's destructor) and releases the TRIFF with its chunks.
// Nothing is flushed or rewritten.
TExtWaveFile::~TExtWaveFile() = default;

} // namespace ampliva
