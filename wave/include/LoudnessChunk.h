// The broadcast extension chunk ("bext", version 2) that carries a WAV output's measured loudness.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ampliva {

class TExtWaveFile;

// The five loudness fields of a bext chunk of version 2, each in LU, LUFS or dBTP.
struct TBextLoudness {
  double LoudnessValue;        // integrated loudness
  double LoudnessRange;        // loudness range
  double MaxTruePeakLevel;     // true peak
  double MaxMomentaryLoudness; // maximum momentary loudness
  double MaxShortTermLoudness; // maximum short-term loudness
};

// A field as the chunk stores it: 100 times the value, rounded, within the signed 16 bits (minus
// infinity, the loudness of silence, and NaN give the lowest).
int16_t BextField(double Value);

// The bytes of a bext chunk of version 2 (its 8-byte head included) with the loudness L and a
// coding history line naming the output's format and this program. Input, where given, is the
// input's bext body: its description, originator, reference, date, time, time reference, UMID and
// coding history are kept, the history gaining the line.
std::vector<uint8_t> LoudnessBext(const TBextLoudness& L, const TExtWaveFile& Out,
                                  const std::vector<uint8_t>* Input = nullptr);

} // namespace ampliva
