// makeseeds: writes the fuzz target's seed inputs with the tests' own byte builders, and the
// inputs of faults found earlier (the regression inputs), into two folders.
//
//   makeseeds SEED_DIR REGRESSION_DIR
#include "WaveBytes.h"

#include <cmath>
#include <cstdio>
#include <sndfile.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace wavebytes;

namespace {

struct Format {
  const char* Name;
  uint16_t Tag, Container, Valid;
};

const Format Formats[] = {{"u8", 1, 8, 8},    {"s16", 1, 16, 16}, {"s20in24", 1, 24, 20},
                          {"s24", 1, 24, 24}, {"s32", 1, 32, 32}, {"f32", 3, 32, 32}};

Fmt FileFormat(const Format& F, uint16_t Channels, uint32_t Rate) {
  return PlainFmt(F.Tag, F.Container, F.Valid, Channels, Rate);
}

// Frames x Channels samples of a sine that reaches full scale, in the format's bytes.
Bytes Sine(const Format& F, std::size_t Samples) {
  std::vector<double> V(Samples);
  for (std::size_t I = 0; I < Samples; ++I)
    V[I] = std::sin(static_cast<double>(I) * 0.7);
  V[0] = 1.0;
  if (Samples > 1)
    V[1] = -1.0;
  if (F.Tag == 3) {
    std::vector<float> Floats(V.begin(), V.end());
    return FloatSamples(Floats);
  }
  const double Top = std::ldexp(1.0, F.Valid - 1);
  std::vector<int64_t> Codes;
  for (double X : V) {
    auto Code = static_cast<int64_t>(std::floor(X * Top));
    if (Code >= Top)
      Code = static_cast<int64_t>(Top) - 1;
    Codes.push_back(Code * (int64_t{1} << (F.Container - F.Valid)));
  }
  return IntSamples(Codes, F.Container / 8);
}

void Put(const std::string& Dir, const std::string& Name, const Bytes& Content) {
  WriteFile(Dir + "/" + Name + ".wav", Content);
}

// A short tone in one of the other containers, which loudness mode and the report decode through
// libsndfile (the seed's name ends in .wav: the content decides).
void PutContainer(const std::string& Dir, const std::string& Name, int Format, int Rate) {
  SF_INFO Info{};
  Info.channels = 2;
  Info.samplerate = Rate;
  Info.format = Format;
  const std::string Path = Dir + "/" + Name + ".wav";
  SNDFILE* File = sf_open(Path.c_str(), SFM_WRITE, &Info);
  if (!File)
    throw std::runtime_error("libsndfile cannot write the seed " + Name);
  std::vector<float> Tone(2 * 2400);
  for (std::size_t I = 0; I < Tone.size(); ++I)
    Tone[I] = static_cast<float>(0.5 * std::sin(0.05 * static_cast<double>(I / 2)));
  sf_writef_float(File, Tone.data(), static_cast<sf_count_t>(Tone.size() / 2));
  sf_close(File);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SEED_DIR REGRESSION_DIR\n", argv[0]);
    return 2;
  }
  const std::string Seeds = argv[1], Regression = argv[2];
  try {
    // Every format, mono and stereo; rates that make one partial block, several blocks, and
    // blocks of one frame over more than one batch of 32.
    for (const Format& F : Formats)
      for (uint16_t Channels : {1, 2})
        for (uint32_t Rate : {8000u, 400u, 20u}) {
          const std::size_t Frames = Rate == 20 ? 40 : 100;
          Put(Seeds,
              std::string(F.Name) + "-" + std::to_string(Channels) + "ch-" + std::to_string(Rate),
              SimpleWave(FileFormat(F, Channels, Rate), Sine(F, Frames * Channels)));
        }
    const Format S16 = Formats[1], S24 = Formats[3], F32 = Formats[5];
    const Fmt Stereo = FileFormat(S16, 2, 8000);
    const Bytes Samples = Sine(S16, 200);

    // Extensible: refused at the first read.
    Fmt Ext = FileFormat(S24, 2, 8000);
    Ext.Tag = 0xFFFE;
    Ext.Bits = 24;
    Ext.ValidBits = 20;
    Put(Seeds, "extensible", SimpleWave(Ext, Sine(S24, 100)));
    PutContainer(Seeds, "flac16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000);
    PutContainer(Seeds, "aiff24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100);
    PutContainer(Seeds, "caf-float", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 44100);
    PutContainer(Seeds, "w64-8", SF_FORMAT_W64 | SF_FORMAT_PCM_U8, 8000);
    PutContainer(Seeds, "rf64-32", SF_FORMAT_RF64 | SF_FORMAT_PCM_32, 44100);
    PutContainer(Seeds, "vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100);
    PutContainer(Seeds, "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100);
    // 14- and 18-byte format chunks, LIST and fact chunks, an odd chunk with its pad byte.
    Put(Seeds, "fmt14", SimpleWave(Stereo, Samples, 14));
    Put(Seeds, "fmt18-fact-list",
        Riff({FmtChunk(Stereo, 18),
              {"fact", {100, 0, 0, 0}},
              {"LIST", Bytes{'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'a', 'b', 0}},
              {"data", Samples}}));
    Put(Seeds, "float-fact",
        Riff({FmtChunk(FileFormat(F32, 1, 400), 18),
              {"fact", {50, 0, 0, 0}},
              {"data", Sine(F32, 50)}}));
    // Data that ends before its declared size, and a partial frame at the end.
    Put(Seeds, "truncated", Riff({FmtChunk(Stereo), {"data", Samples, 4000}}));
    Bytes Partial = Samples;
    Partial.resize(Partial.size() - 3);
    Put(Seeds, "partial-frame", SimpleWave(Stereo, Partial));
    // Chunks after the data, and no data at all.
    Put(Seeds, "after-data", Riff({FmtChunk(Stereo), {"data", Samples}, {"LIST", Bytes(20, 'x')}}));
    Put(Seeds, "no-data", Riff({FmtChunk(Stereo), {"LIST", Bytes(20, 'x')}}));
    // Many small chunks before the format chunk.
    std::vector<Chunk> Many;
    for (int I = 0; I < 200; ++I)
      Many.push_back({I % 3 ? "junk" : "pad ", Bytes(static_cast<std::size_t>(I % 3), 'j')});
    Many.push_back(FmtChunk(Stereo));
    Many.push_back({"data", Samples});
    Put(Seeds, "many-chunks", Riff(Many));

    // The faults found earlier. Block buffers sized by the header: 32767 channels at 20 Hz with
    // one byte per frame declare blocks of 2^30 samples in a 48-byte file.
    Fmt Wide;
    Wide.Channels = 32767;
    Wide.Rate = 20;
    Wide.BlockAlign = 1;
    Wide.Bits = 8;
    Put(Regression, "buffers-sized-by-header", SimpleWave(Wide, Bytes(4, 0x80)));
    // A header walk of two system calls per chunk: 4 MiB of empty chunks before the format.
    Bytes Walk = Riff({});
    for (std::size_t I = 0; I < (std::size_t{4} << 20) / 8; ++I) {
      AppendId(Walk, "junk");
      Append32(Walk, 0);
    }
    Append(Walk, ChunkBytes(FmtChunk(Stereo)));
    Append(Walk, ChunkBytes({"data", Samples}));
    Put(Regression, "header-walk-of-many-chunks", Walk);
    // A failed manual run that left its output's header behind: extensible input.
    Put(Regression, "failed-run-leaves-output", SimpleWave(Ext, Sine(S24, 100)));
    // The loudness meter at 20 Hz: its filters, designed for audio rates, run away to infinite
    // energies, whose bins were undefined conversions of infinity to an index.
    Put(Regression, "meter-at-twenty-hertz", SimpleWave(FileFormat(S16, 1, 20), Sine(S16, 60)));
  } catch (const std::exception& E) {
    std::fprintf(stderr, "makeseeds: %s\n", E.what());
    return 1;
  }
  return 0;
}
