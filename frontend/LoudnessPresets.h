// The presets of the loudness page: the loudness targets of common platforms and broadcast
// recommendations, each an integrated loudness and a true-peak ceiling, and the last entry,
// Custom, for values typed by hand.
#pragma once

#include <QString>
#include <QStringList>
#include <iterator>

namespace ampwin {

struct TLoudnessPreset {
  const char* Caption;
  double Target;  // integrated loudness, LUFS
  double Ceiling; // true-peak ceiling, dBTP
};

inline constexpr TLoudnessPreset LoudnessPresets[] = {
    {"Apple Podcasts (-16 LUFS, -1 dBTP)", -16, -1},
    {"Spotify and YouTube (-14 LUFS, -1 dBTP)", -14, -1},
    {"EBU R 128 (-23 LUFS, -1 dBTP)", -23, -1},
    {"ATSC A/85 (-24 LUFS, -2 dBTP)", -24, -2},
};

// The list's index of Custom, after the presets.
inline constexpr int CustomPreset = int(std::size(LoudnessPresets));

// The captions of the list: the presets, then Custom.
QStringList PresetCaptions();

// The field texts a preset fills in, the number written with a point.
QString PresetText(double Value);

} // namespace ampwin
