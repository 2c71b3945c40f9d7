// Dual mono (DualMono.h).
#include "loudness/DualMono.h"

#include "Loudness.h"
#include "SampleLayout.h"

namespace ampliva {

// The weights and both report texts rest on this one test, so they agree; with more channels /d
// changes nothing here.
bool DualMono(const TRunState& S) {
  return S.Command.DualMono && FrameSamples(S.InWave) == 1;
}

std::vector<double> InputWeights(const TRunState& S) {
  // Tested before the speaker mask, so a mono extensible file under /d weighs 2.0 whatever speaker
  // it names.
  if (DualMono(S))
    return {2.0};
  // An extensible file names its speakers: the weights follow them.
  const unsigned Channels = FrameSamples(S.InWave);
  return S.InWave.wFormatTag == WAVE_FORMAT_EXTENSIBLE
             ? LoudnessWeights(Channels, S.InWave.dwChannelMask)
             : LoudnessWeights(Channels);
}

std::string DualMonoLine(const TRunState& S) {
  return DualMono(S) ? "Dual mono: the mono input is measured as on both loudspeakers of a "
                       "stereo pair (+3.01 LU).\r\n"
                     : "";
}

// The text brings its own leading comma, so it must follow another JSON member.
std::string DualMonoJson(const TRunState& S) {
  return DualMono(S) ? ",\"dual_mono\":true" : "";
}

} // namespace ampliva
