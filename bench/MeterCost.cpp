// metercost: what the loudness meter costs per sample on one core, for the report and for the
// loudness search's candidates, on a recording and on the same through a strong curve.
//
//   metercost IN.wav [ROUNDS]
//
// IN.wav: a recording (makesample's tune, 16-bit stereo). Its limited twin is tanh(8 x) scaled so
// that its ceiling peak is -1 dBTP, rounded to 16 bits. Each line gives the smallest thread CPU
// time of ROUNDS (5) runs per sample (frames x channels), from the first Add to the Result. The
// input is fed in blocks of a twentieth of a second a channel, each first copied into a buffer
// that the cache holds, as the passes hand the meter a block they have just decoded; the time of
// the copies alone is taken off.
#include "Loudness.h"
#include "WaveEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace ampliva;

namespace {

double ThreadSeconds() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + 1e-9 * static_cast<double>(T.tv_nsec);
}

struct TCase {
  const char* Name;
  TMeterMode Mode;
};

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s IN.wav [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int Rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  try {
    TExtWaveFile In;
    In.LoadHeader(argv[1]);
    const unsigned Channels = In.nChannels, Rate = In.nSamplesPerSec;
    std::vector<float> Music, Block(std::size_t{4096} * Channels);
    for (uint32_t Got; (Got = In.ReadFrames(Block.data(), 4096)) > 0;)
      Music.insert(Music.end(), Block.begin(), Block.begin() + Got * Channels);
    const std::size_t Frames = Music.size() / Channels;

    std::vector<float> Limited(Music.size());
    for (std::size_t I = 0; I < Music.size(); ++I)
      Limited[I] = std::tanh(8.0f * Music[I]);
    TLoudnessMeter Scale(Channels, Rate, TMeterMode::CeilingPeak);
    Scale.Add(Limited.data(), Frames);
    const double Gain = DbToAmplitude(-1) / Scale.CeilingPeak();
    for (float& X : Limited)
      X = static_cast<float>(std::round(X * Gain * 32768.0) / 32768.0);

    const std::size_t Step = std::size_t{Channels} * Rate / 20;
    const TCase Cases[] = {
        {"true peak", TMeterMode::TruePeak},
        {"ceiling peak (search)", TMeterMode::CeilingPeak},
        {"report", TMeterMode::Range | TMeterMode::Maxima | TMeterMode::TruePeak}};
    std::printf("%zu frames of %u channels at %u Hz; ns per sample, the least of %d runs\n", Frames,
                Channels, Rate, Rounds);
    for (const auto& [Signal, Samples] :
         {std::pair{"music", &Music}, std::pair{"tanh(8x) at -1 dBTP", &Limited}})
      for (const TCase& C : Cases) {
        double Best = 1e30, Copies = 1e30;
        TLoudness L{};
        std::vector<float> Hot(Step * Channels);
        for (int R = 0; R < Rounds; ++R) {
          TLoudnessMeter Meter(Channels, Rate, C.Mode);
          double Start = ThreadSeconds();
          for (std::size_t F = 0; F < Frames; F += Step) {
            const std::size_t N = std::min(Step, Frames - F);
            std::copy_n(Samples->data() + F * Channels, N * Channels, Hot.data());
            Meter.Add(Hot.data(), N);
          }
          L = Meter.Result();
          Best = std::min(Best, ThreadSeconds() - Start);
          Start = ThreadSeconds();
          float Sink = 0;
          for (std::size_t F = 0; F < Frames; F += Step) {
            const std::size_t N = std::min(Step, Frames - F);
            std::copy_n(Samples->data() + F * Channels, N * Channels, Hot.data());
            Sink += Hot[N - 1];
          }
          Copies = std::min(Copies, ThreadSeconds() - Start);
          if (Sink == 12345.0f)
            std::printf(" ");
        }
        Best -= Copies;
        std::printf("%-22s %-22s %6.3f   (%.2f LUFS, %.2f dBTP)\n", Signal, C.Name,
                    1e9 * Best / static_cast<double>(Frames * Channels), L.IntegratedLufs,
                    L.TruePeakDbtp);
      }
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "metercost: %s\n", Error.what());
    return 1;
  }
  return 0;
}
