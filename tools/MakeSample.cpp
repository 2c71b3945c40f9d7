// makesample: writes a test recording with the project's own wave engine: a little tune of
// plucked, harmonic-rich notes over a soft bass, with loud and quiet passages and slow stereo
// panning, so that a boost has something to do.
//
//   makesample OUTPUT.wav [SECONDS] [2|3|f]     (16-bit by default; 24-bit or float)
#include "SampleLayout.h"
#include "WaveEngine.h"

#include <cmath>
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

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.wav [SECONDS] [2|3|f]\n", argv[0]);
    return 2;
  }
  const double Seconds = argc > 2 ? std::atof(argv[2]) : 6.0;
  const char Type = argc > 3 ? argv[3][0] : '2';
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
    for (uint32_t Done = 0; Done < Frames;) {
      const uint32_t Count = std::min<uint32_t>(4410, Frames - Done);
      for (uint32_t I = 0; I < Count; ++I)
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
