// makesample: writes a test recording with the project's own wave engine: a little tune of
// plucked, harmonic-rich notes over a soft bass, with loud and quiet passages and slow stereo
// panning, so that a boost has something to do; or dense noise, pink and hard-limited, every
// block loud, the curve's busiest material.
//
//   makesample OUTPUT.wav [SECONDS] [2|3|f] [tune|noise]   (16-bit tune by default)
#include "SampleLayout.h"
#include "WaveEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ampliva;

namespace {

constexpr uint32_t Rate = 44100;
constexpr double Pi = 3.14159265358979323846;

// One stereo frame of the tune at time T seconds.
void Frame(double T, float& Left, float& Right) {
  static const int Melody[] = {0, 4, 7, 12, 11, 7, 4, 2, 0, 5, 9, 12, 14, 12, 9, 5};
  const double NoteLength = 0.25;
  const auto Note = static_cast<long>(T / NoteLength);
  const double InNote = T - static_cast<double>(Note) * NoteLength;
  const double Freq = 220.0 * std::pow(2.0, Melody[Note % 16] / 12.0);
  // A plucked tone: a few harmonics, each decaying a little faster.
  double Voice = 0;
  for (int H = 1; H <= 5; ++H)
    Voice += std::sin(2 * Pi * Freq * H * T) * std::exp(-InNote * (4.0 + H)) / H;
  const double Bass = 0.5 * std::sin(2 * Pi * 55.0 * T) * (0.6 + 0.4 * std::sin(2 * Pi * 0.5 * T));
  // Phrases alternate between quiet and loud, as in speech or a live take.
  const double Dynamics = 0.08 + 0.17 * (0.5 + 0.5 * std::sin(2 * Pi * T / 3.0));
  const double Pan = 0.5 + 0.4 * std::sin(2 * Pi * T / 5.0);
  const double Mono = Dynamics * (Voice + Bass);
  Left = static_cast<float>(Mono * (1 - Pan) * 1.4);
  Right = static_cast<float>(Mono * Pan * 1.4);
}

// Pink noise (white noise through an economy pink filter, a channel each, from a fixed seed so
// that every run writes the same file), so hot that about one sample in twenty is clipped at 0.95
// (RMS about -6 dBFS): dense, hard-limited material such as a loud master.
class TNoise {
public:
  void Frame(float& Left, float& Right) {
    Left = Channel(0);
    Right = Channel(1);
  }

private:
  float Channel(int C) {
    State_ ^= State_ << 13;
    State_ ^= State_ >> 7;
    State_ ^= State_ << 17;
    const double White = static_cast<double>(State_ >> 11) / 9007199254740992.0 * 2 - 1;
    double* B = Pink_[C];
    B[0] = 0.99765 * B[0] + White * 0.0990460;
    B[1] = 0.96300 * B[1] + White * 0.2965164;
    B[2] = 0.57000 * B[2] + White * 1.0526913;
    const double Pink = (B[0] + B[1] + B[2] + White * 0.1848) * 0.25 * 1.2;
    return static_cast<float>(std::clamp(Pink, -0.95, 0.95));
  }
  uint64_t State_ = 0x9E3779B97F4A7C15ull;
  double Pink_[2][3] = {};
};

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.wav [SECONDS] [2|3|f] [tune|noise]\n", argv[0]);
    return 2;
  }
  const double Seconds = argc > 2 ? std::atof(argv[2]) : 6.0;
  const char Type = argc > 3 ? argv[3][0] : '2';
  const bool Noise = argc > 4 && std::string(argv[4]) == "noise";
  const TSampleLayout Layout = Type == 'f'   ? TSampleLayout::Float()
                               : Type == '3' ? TSampleLayout::FilledInteger(3)
                                             : TSampleLayout::FilledInteger(2);
  try {
    TExtWaveFile Out;
    Out.AlwaysOverwrite = true;
    SetFormat(Out, Layout, 2, Rate);
    const auto Frames = static_cast<uint32_t>(Seconds * Rate);
    SetSizes(Out, Frames);
    Out.SaveHeader(argv[1]);

    std::vector<float> Block(2 * 4410);
    TNoise Hiss;
    for (uint32_t Done = 0; Done < Frames;) {
      const uint32_t Count = std::min<uint32_t>(4410, Frames - Done);
      for (uint32_t I = 0; I < Count; ++I)
        if (Noise)
          Hiss.Frame(Block[2 * I], Block[2 * I + 1]);
        else
          Frame(static_cast<double>(Done + I) / Rate, Block[2 * I], Block[2 * I + 1]);
      Out.WriteFrames(Block.data(), Count);
      Done += Count;
    }
    Out.FinishOutput();
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "makesample: %s\n", Error.what());
    return 1;
  }
  return 0;
}
