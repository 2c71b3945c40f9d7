// The containers besides RIFF WAVE for the tests: our own samples written by libsndfile into
// FLAC, AIFF, CAF and the rest, and any container read back by libsndfile and measured by
// libebur128.
#pragma once

#include "LoudnessFixtures.h"

#include <cmath>
#include <cstdint>
#include <ebur128.h>
#include <sndfile.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace containerfixtures {

using namespace loudnessfixtures;

// A libsndfile format (major | subtype) and the integer bits its codes have (0: float or lossy).
struct Container {
  const char* Name;
  int Format;
  unsigned Bits;
};

// Values in [-1, 1) as the integer codes of Bits bits, rounded and clamped as Stored does.
inline std::vector<int32_t> Codes(const std::vector<float>& Values, unsigned Bits) {
  const double Scale = std::ldexp(1.0, static_cast<int>(Bits) - 1);
  std::vector<int32_t> Out;
  for (float V : Values)
    Out.push_back(static_cast<int32_t>(std::clamp<int64_t>(
        std::llround(V * Scale), static_cast<int64_t>(-Scale), static_cast<int64_t>(Scale - 1))));
  return Out;
}

// Writes Values into Path in container C: integer formats get exactly the codes that Stored
// gives a WAV of the same bits; float and lossy formats get the values.
inline void WriteContainer(const std::string& Path, const Container& C, unsigned Channels,
                           unsigned Rate, const std::vector<float>& Values) {
  SF_INFO Info{};
  Info.channels = static_cast<int>(Channels);
  Info.samplerate = static_cast<int>(Rate);
  Info.format = C.Format;
  SNDFILE* F = sf_open(Path.c_str(), SFM_WRITE, &Info);
  if (!F)
    throw std::runtime_error(std::string("libsndfile cannot write ") + C.Name + ": " +
                             sf_strerror(nullptr));
  const sf_count_t Frames = static_cast<sf_count_t>(Values.size() / Channels);
  sf_count_t Written = 0;
  if (C.Bits) {
    std::vector<int32_t> Words = Codes(Values, C.Bits);
    for (int32_t& W : Words)
      W = static_cast<int32_t>(static_cast<uint32_t>(W) << (32 - C.Bits));
    Written = sf_writef_int(F, Words.data(), Frames);
  } else {
    Written = sf_writef_float(F, Values.data(), Frames);
  }
  sf_close(F);
  if (Written != Frames)
    throw std::runtime_error(std::string("libsndfile wrote a short ") + C.Name);
}

// Any container read back by libsndfile and measured by libebur128.
struct Reading {
  int Format = 0;
  unsigned Channels = 0, Rate = 0;
  double Lufs = 0, TruePeakDb = 0;
};
inline Reading MeasureContainer(const std::string& Path, int Mode = 0) {
  SF_INFO Info{};
  SNDFILE* F = sf_open(Path.c_str(), SFM_READ, &Info);
  if (!F)
    throw std::runtime_error("libsndfile cannot read " + Path);
  Reading R{Info.format, static_cast<unsigned>(Info.channels),
            static_cast<unsigned>(Info.samplerate)};
  ebur128_state* St = ebur128_init(R.Channels, R.Rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  if (Mode)
    ebur128_set_channel(St, 0, Mode);
  std::vector<float> Block(4096 * R.Channels);
  for (sf_count_t Got; (Got = sf_readf_float(F, Block.data(), 4096)) > 0;)
    ebur128_add_frames_float(St, Block.data(), static_cast<std::size_t>(Got));
  sf_close(F);
  ebur128_loudness_global(St, &R.Lufs);
  double Peak = 0;
  for (unsigned C = 0; C < R.Channels; ++C) {
    double P = 0;
    ebur128_true_peak(St, C, &P);
    Peak = std::max(Peak, P);
  }
  R.TruePeakDb = 20 * std::log10(Peak);
  ebur128_destroy(&St);
  return R;
}

} // namespace containerfixtures
