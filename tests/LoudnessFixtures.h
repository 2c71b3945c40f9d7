// What the loudness tests share: signals of a few kinds stored in the common sample types, and
// libebur128's measurement of what ampcon writes, read back by the engine's decoder.
#pragma once

#include "AmpconRunner.h"
#include "WaveBytes.h"
#include "WaveEngine.h"

#include <algorithm>
#include <cmath>
#include <ebur128.h>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace loudnessfixtures {

using namespace wavebytes;

inline constexpr double Pi = std::numbers::pi;

struct Format {
  const char* Name;
  uint16_t Tag, Bits;
};
inline const Format Int8{"8-bit", 1, 8}, Int16{"16-bit", 1, 16}, Int24{"24-bit", 1, 24},
    Float32{"float", 3, 32};

// Samples in [-1, 1) stored in a format, rounded to its codes.
inline Bytes Stored(const Format& F, const std::vector<float>& Values) {
  if (F.Tag == 3)
    return FloatSamples(Values);
  const double Scale = std::ldexp(1.0, F.Bits - 1);
  std::vector<int64_t> Codes;
  for (float V : Values)
    Codes.push_back(std::clamp<int64_t>(std::llround(V * Scale), static_cast<int64_t>(-Scale),
                                        static_cast<int64_t>(Scale - 1)));
  return IntSamples(Codes, F.Bits / 8);
}

// Signals of a few kinds, interleaved, at a peak level in dBFS.
enum class Kind { Tones, Bursts, Noise, Silence, Drums };
inline std::vector<float> Signal(Kind K, unsigned Channels, unsigned Rate, double Seconds,
                                 double PeakDb) {
  std::mt19937 Random(7);
  std::normal_distribution<double> Normal(0, 1);
  const auto Frames = static_cast<std::size_t>(Seconds * Rate);
  std::vector<double> V(Frames * Channels);
  for (std::size_t I = 0; I < Frames; ++I) {
    const double T = static_cast<double>(I) / Rate;
    for (unsigned C = 0; C < Channels; ++C) {
      double X = 0;
      switch (K) {
      case Kind::Tones: // chords whose notes swell and fade, like music
        X = std::sin(2 * Pi * 220 * T) * (0.6 + 0.4 * std::sin(2 * Pi * 0.5 * T)) +
            0.5 * std::sin(2 * Pi * (330 + 10 * C) * T) * (0.5 + 0.5 * std::sin(2 * Pi * 1.3 * T)) +
            0.3 * std::sin(2 * Pi * 1760 * T) * std::exp(-3 * std::fmod(T, 0.7));
        break;
      case Kind::Bursts: // syllables: noisy bursts with pauses, like speech
        X = Normal(Random) * std::pow(std::max(0.0, std::sin(2 * Pi * 2.7 * T)), 2) *
            (std::fmod(T, 3.0) < 2.2 ? 1.0 : 0.02);
        break;
      case Kind::Noise:
        X = Normal(Random);
        break;
      case Kind::Silence:
        break;
      case Kind::Drums: { // kicks and snares, twice a second, on a DC offset
        const double Beat = std::fmod(T, 0.5);
        X = std::exp(-Beat * 18) * (std::sin(2 * Pi * 55 * Beat) + 0.5 * Normal(Random)) + 0.35;
        break;
      }
      }
      V[I * Channels + C] = X;
    }
  }
  double Peak = 0;
  for (double X : V)
    Peak = std::max(Peak, std::fabs(X));
  std::vector<float> Out(V.size());
  const double Gain = Peak > 0 ? std::pow(10.0, PeakDb / 20) / Peak : 0;
  for (std::size_t I = 0; I < V.size(); ++I)
    Out[I] = static_cast<float>(V[I] * Gain);
  return Out;
}

inline std::string MakeInput(const TempDir& Dir, const std::string& Name, const Format& F,
                             unsigned Channels, unsigned Rate, const std::vector<float>& Values) {
  const std::string Path = Dir / Name;
  WriteFile(Path, SimpleWave(PlainFmt(F.Tag, F.Bits, F.Bits, Channels, Rate), Stored(F, Values)));
  return Path;
}

struct Measured {
  uint16_t Tag, Bits, Channels;
  uint32_t Rate;
  double Lufs, TruePeakDb;
};

// A file's reading by libebur128, with its frames added.
inline std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> Metered(const std::string& Path,
                                                                        int Mode = EBUR128_MODE_I) {
  ampliva::TExtWaveFile W;
  W.ReadsExtensible = true;
  W.LoadHeader(Path);
  std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> St(
      ebur128_init(W.nChannels, W.nSamplesPerSec, Mode),
      [](ebur128_state* P) { ebur128_destroy(&P); });
  // The frames of the data chunk: chunks after it (a loudness output's bext) are no samples.
  uint64_t Left = W.nBlockAlign ? W.DataSize / W.nBlockAlign : 0;
  std::vector<float> Block(4096 * W.nChannels);
  for (uint32_t Got;
       Left > 0 && (Got = W.ReadFrames(Block.data(),
                                       static_cast<uint32_t>(std::min<uint64_t>(4096, Left)))) > 0;
       Left -= Got)
    ebur128_add_frames_float(St.get(), Block.data(), Got);
  return St;
}

// The file read back by the engine's decoder and measured by libebur128.
inline Measured Measure(const std::string& Path) {
  ampliva::TExtWaveFile W;
  W.ReadsExtensible = true; // the outputs of extensible inputs keep their chunk
  W.LoadHeader(Path);
  Measured M{W.wFormatTag, W.wBitsPerSample, W.nChannels, W.nSamplesPerSec, 0, 0};
  const auto St = Metered(Path, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  ebur128_loudness_global(St.get(), &M.Lufs);
  double Peak = 0;
  for (unsigned C = 0; C < W.nChannels; ++C) {
    double P;
    ebur128_true_peak(St.get(), C, &P);
    Peak = std::max(Peak, P);
  }
  M.TruePeakDb = 20 * std::log10(Peak);
  return M;
}

// The integrated loudness of several files as one programme (an album), by libebur128.
inline double MeasureTogether(const std::vector<std::string>& Paths) {
  std::vector<std::unique_ptr<ebur128_state, void (*)(ebur128_state*)>> States;
  std::vector<ebur128_state*> Raw;
  for (const std::string& P : Paths) {
    States.push_back(Metered(P));
    Raw.push_back(States.back().get());
  }
  double Lufs = 0;
  ebur128_loudness_global_multiple(Raw.data(), Raw.size(), &Lufs);
  return Lufs;
}

// A run's last line, before its final line break: with /r=json the JSON object.
inline std::string LastLine(const std::string& Out) {
  const std::size_t End = Out.rfind("\r\n");
  const std::size_t Begin = Out.rfind("\r\n", End - 1);
  return Out.substr(Begin + 2, End - Begin - 2);
}

} // namespace loudnessfixtures
