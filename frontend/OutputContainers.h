// The output containers the loudness page offers. ampcon writes the container that the output's
// name ends in, so choosing one here only gives that name a new ending; the first entry leaves
// the name as it is.
#pragma once

#include <QString>
#include <QStringList>

namespace ampwin {

struct TOutputContainer {
  const char* Caption;
  const char* Suffix; // without the dot; empty for the name as it is
};

inline constexpr TOutputContainer OutputContainers[] = {
    {"as the output's name", ""},
    {"WAV", "wav"},
    {"FLAC", "flac"},
    {"AIFF", "aiff"},
    {"W64", "w64"},
    {"CAF", "caf"},
    {"MP3", "mp3"},
    {"Opus", "opus"},
    {"Ogg", "ogg"},
};

// The captions of the list, in its order.
QStringList ContainerCaptions();

// Path with the ending of its file name replaced by Suffix, or Suffix added where the name has
// none. A path without a file name (empty, or ending in a slash) and an empty Suffix leave it
// as it is.
QString WithSuffix(const QString& Path, const QString& Suffix);

// The entry whose ending the path's file name has, in any case; 0 for any other ending.
int ContainerOfName(const QString& Path);

} // namespace ampwin
