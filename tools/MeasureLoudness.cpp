// measureloudness: a second meter for ampcon's loudness figures, independent of ampcon's code.
// It reads a plain RIFF WAVE file itself (8-bit unsigned, 16/24/32-bit signed integer or 32-bit
// float; the extensible header too, for files of other tools) and hands the samples to libebur128.
// Channels: 5 as L R C Ls Rs, 6 as L R C LFE Ls Rs (surround weighted 1.41, LFE left out); any
// other count weighted 1.0 a channel, mono included, as ampcon weighs them (libebur128's default
// map would leave out a fourth channel).
//
//   measureloudness FILE.wav
//
// prints four lines, -inf where there is no figure:
//   integrated -16.01 LUFS
//   range 4.30 LU
//   true peak -1.02 dBTP
//   sample peak -1.31 dBFS
#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct TFormat {
  uint16_t Tag = 0;
  uint16_t Channels = 0;
  uint32_t Rate = 0;
  uint16_t BlockAlign = 0;
  uint16_t Bits = 0;
};

uint32_t Le(const unsigned char* P, int Bytes) {
  uint32_t V = 0;
  for (int I = Bytes - 1; I >= 0; --I)
    V = V << 8 | P[I];
  return V;
}

struct TFileCloser {
  void operator()(std::FILE* F) const { std::fclose(F); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

struct TMeterFree {
  void operator()(ebur128_state* S) const { ebur128_destroy(&S); }
};
using TMeter = std::unique_ptr<ebur128_state, TMeterFree>;

void ReadExactly(std::FILE* F, unsigned char* To, size_t Bytes) {
  if (std::fread(To, 1, Bytes, F) != Bytes)
    throw std::runtime_error("file ends inside its header");
}

// Reads the header up to the data chunk; returns the data chunk's size.
uint64_t ReadHeader(std::FILE* F, TFormat& Format) {
  unsigned char Head[12];
  ReadExactly(F, Head, 12);
  if (std::memcmp(Head, "RIFF", 4) != 0 || std::memcmp(Head + 8, "WAVE", 4) != 0)
    throw std::runtime_error("not a RIFF WAVE file");
  bool HaveFormat = false;
  for (;;) {
    unsigned char Chunk[8];
    ReadExactly(F, Chunk, 8);
    const uint32_t Size = Le(Chunk + 4, 4);
    if (std::memcmp(Chunk, "fmt ", 4) == 0) {
      if (Size < 16)
        throw std::runtime_error("format chunk too short");
      std::vector<unsigned char> Body(Size + (Size & 1));
      ReadExactly(F, Body.data(), Body.size());
      Format.Tag = static_cast<uint16_t>(Le(&Body[0], 2));
      Format.Channels = static_cast<uint16_t>(Le(&Body[2], 2));
      Format.Rate = Le(&Body[4], 4);
      Format.BlockAlign = static_cast<uint16_t>(Le(&Body[12], 2));
      Format.Bits = static_cast<uint16_t>(Le(&Body[14], 2));
      // The extensible header names the codec in its sub-format's first two bytes.
      if (Format.Tag == 0xFFFE && Size >= 26)
        Format.Tag = static_cast<uint16_t>(Le(&Body[24], 2));
      HaveFormat = true;
    } else if (std::memcmp(Chunk, "data", 4) == 0) {
      if (!HaveFormat)
        throw std::runtime_error("data chunk before the format chunk");
      return Size;
    } else if (std::fseek(F, static_cast<long>(Size) + (Size & 1), SEEK_CUR) != 0) {
      throw std::runtime_error("cannot skip a chunk");
    }
  }
}

// One sample as a double in [-1, 1).
double Decode(const TFormat& Format, const unsigned char* P) {
  const int Bytes = Format.BlockAlign / Format.Channels;
  if (Format.Tag == 3) {
    float V;
    std::memcpy(&V, P, 4);
    return V;
  }
  if (Bytes == 1)
    return (static_cast<int>(P[0]) - 128) / 128.0;
  // Signed integer: the container's bits, left-aligned as WAVE stores them.
  const uint32_t Raw = Le(P, Bytes) << (32 - 8 * Bytes);
  return static_cast<int32_t>(Raw) / 2147483648.0;
}

std::string Db(double Value) {
  if (std::isinf(Value) && Value < 0)
    return "-inf";
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.2f", Value);
  return Text;
}

double ToDb(double Linear) {
  return Linear > 0 ? 20 * std::log10(Linear) : -INFINITY;
}

void Measure(const char* Path) {
  TFile F(std::fopen(Path, "rb"));
  if (!F)
    throw std::runtime_error("cannot open the file");
  TFormat Format;
  const uint64_t DataBytes = ReadHeader(F.get(), Format);
  const bool Float = Format.Tag == 3 && Format.Bits == 32;
  const bool Integer = Format.Tag == 1 && Format.Bits >= 8 && Format.Bits <= 32;
  if ((!Float && !Integer) || Format.Channels == 0 || Format.Rate == 0 ||
      Format.BlockAlign % Format.Channels != 0 ||
      Format.BlockAlign / Format.Channels != (Format.Bits + 7) / 8)
    throw std::runtime_error("unsupported sample format");

  TMeter Meter(ebur128_init(Format.Channels, Format.Rate,
                            EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK |
                                EBUR128_MODE_SAMPLE_PEAK));
  if (!Meter)
    throw std::runtime_error("libebur128 refuses the format");
  if (Format.Channels == 5) {
    const int Map[] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_LEFT_SURROUND,
                       EBUR128_RIGHT_SURROUND};
    for (unsigned C = 0; C < 5; ++C)
      ebur128_set_channel(Meter.get(), C, Map[C]);
  } else if (Format.Channels != 6) {
    for (unsigned C = 0; C < Format.Channels; ++C)
      ebur128_set_channel(Meter.get(), C, EBUR128_LEFT);
  }

  const size_t Chunk = 65536;
  std::vector<unsigned char> Stored(Chunk * Format.BlockAlign);
  std::vector<double> Frames(Chunk * Format.Channels);
  uint64_t Left = DataBytes / Format.BlockAlign;
  while (Left > 0) {
    const size_t Want = static_cast<size_t>(std::min<uint64_t>(Left, Chunk));
    const size_t Got = std::fread(Stored.data(), Format.BlockAlign, Want, F.get());
    for (size_t S = 0; S < Got * Format.Channels; ++S)
      Frames[S] = Decode(Format, &Stored[S * (Format.BlockAlign / Format.Channels)]);
    if (Got > 0 && ebur128_add_frames_double(Meter.get(), Frames.data(), Got) != EBUR128_SUCCESS)
      throw std::runtime_error("libebur128 failed");
    if (Got < Want)
      break; // A short file is measured as far as its whole frames go.
    Left -= Got;
  }

  double Integrated = -INFINITY, Range = 0, TruePeak = 0, SamplePeak = 0;
  ebur128_loudness_global(Meter.get(), &Integrated);
  ebur128_loudness_range(Meter.get(), &Range);
  for (unsigned C = 0; C < Format.Channels; ++C) {
    double Peak = 0;
    if (ebur128_true_peak(Meter.get(), C, &Peak) == EBUR128_SUCCESS)
      TruePeak = std::max(TruePeak, Peak);
    if (ebur128_sample_peak(Meter.get(), C, &Peak) == EBUR128_SUCCESS)
      SamplePeak = std::max(SamplePeak, Peak);
  }
  std::printf("integrated %s LUFS\nrange %s LU\ntrue peak %s dBTP\nsample peak %s dBFS\n",
              Db(Integrated).c_str(), Db(Range).c_str(), Db(ToDb(TruePeak)).c_str(),
              Db(ToDb(SamplePeak)).c_str());
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.wav\n", argv[0]);
    return 2;
  }
  try {
    Measure(argv[1]);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "measureloudness: %s: %s\n", argv[1], Error.what());
    return 1;
  }
  return 0;
}
