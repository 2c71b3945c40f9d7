// LoadHeader, its edge cases and a table of malformed headers with their messages. The header is
// read from memory wherever the test is about the walk; from a file, FIFO or buffer edge where it
// is about the file source. What a header costs is measured by counting the heap bytes that this
// test binary takes (operator new is replaced below).
#include "ChildProcess.h"
#include "WaveBytes.h"
#include "WaveEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <typeinfo>
#include <unistd.h>

using namespace ampliva;
using namespace wavebytes;

// --- the heap count of this test binary ---
namespace {

std::atomic<std::size_t> HeapLiveBytes{0};  // taken and not yet given back
std::atomic<std::size_t> HeapTakenBytes{0}; // taken since the start, never decreasing

void* TakeHeap(std::size_t Size) {
  void* Block = std::malloc(Size == 0 ? 1 : Size);
  if (!Block)
    throw std::bad_alloc();
  const std::size_t Usable = ::malloc_usable_size(Block);
  HeapLiveBytes += Usable;
  HeapTakenBytes += Usable;
  return Block;
}

void GiveHeap(void* Block) noexcept {
  if (Block) {
    HeapLiveBytes -= ::malloc_usable_size(Block);
    std::free(Block);
  }
}

} // namespace

void* operator new(std::size_t Size) {
  return TakeHeap(Size);
}
void* operator new[](std::size_t Size) {
  return TakeHeap(Size);
}
void operator delete(void* Block) noexcept {
  GiveHeap(Block);
}
void operator delete[](void* Block) noexcept {
  GiveHeap(Block);
}
void operator delete(void* Block, std::size_t) noexcept {
  GiveHeap(Block);
}
void operator delete[](void* Block, std::size_t) noexcept {
  GiveHeap(Block);
}

namespace {

// The heap bytes that F takes while it runs, given back or not.
std::size_t HeapTakenBy(const std::function<void()>& F) {
  const std::size_t Before = HeapTakenBytes;
  F();
  return HeapTakenBytes - Before;
}

// The class and message of the failure of F, or "" when it returns.
std::string Outcome(const std::function<void()>& F) {
  try {
    F();
    return "";
  } catch (const EWaveError& E) {
    return std::string("EWaveError: ") + E.what();
  } catch (const EInOutError& E) {
    return std::string("EInOutError: ") + E.what();
  } catch (const EDivByZero& E) {
    return std::string("EDivByZero: ") + E.what();
  } catch (const ERangeCheck& E) {
    return std::string("ERangeCheck: ") + E.what();
  } catch (const std::exception& E) {
    return std::string("other ") + typeid(E).name() + ": " + E.what();
  }
}

// Loads Content from memory into W; returns the failure's class and message, or "" when
// LoadHeader succeeded. DataStart receives the offset of the first sample byte.
std::string Load(TExtWaveFile& W, const Bytes& Content, std::size_t* DataStart = nullptr) {
  return Outcome([&] { W.LoadHeader(Content, DataStart); });
}

// The same from a scratch file, removed again; the descriptor still reads it.
std::string LoadFile(TExtWaveFile& W, const Bytes& Content) {
  TempDir Dir;
  std::string Path = Dir / "in.wav";
  WriteFile(Path, Content);
  return Outcome([&] { W.LoadHeader(Path); });
}

std::string Load(const Bytes& Content) {
  TExtWaveFile W;
  return Load(W, Content);
}

Bytes Take(const Bytes& B, std::size_t N) {
  return Bytes(B.begin(), B.begin() + N);
}

const Fmt Stereo16{};
const Bytes FourFrames = IntSamples({1, -1, 2, -2, 3, -3, 4, -4}, 2);

struct Malformed {
  const char* Name;
  std::function<Bytes()> Build;
  const char* Expected;
};

const Malformed MalformedHeaders[] = {
    {"empty file", [] { return Bytes{}; }, "EWaveError: Not a RIFF WAVE file"},
    {"short file", [] { return Take(SimpleWave(Stereo16, FourFrames), 11); },
     "EWaveError: Not a RIFF WAVE file"},
    {"RIFF only",
     [] {
       return Bytes{'R', 'I', 'F', 'F'};
     },
     "EWaveError: Not a RIFF WAVE file"},
    {"RIFX",
     [] {
       return Riff({FmtChunk(Stereo16), {"data", FourFrames}}, {}, "RIFX");
     },
     "EWaveError: Not a RIFF WAVE file"},
    {"RF64",
     [] {
       return Riff({FmtChunk(Stereo16), {"data", FourFrames}}, {}, "RF64");
     },
     "EWaveError: Not a RIFF WAVE file"},
    {"lower-case riff",
     [] {
       return Riff({FmtChunk(Stereo16), {"data", FourFrames}}, {}, "riff");
     },
     "EWaveError: Not a RIFF WAVE file"},
    {"form AVI",
     [] {
       return Riff({FmtChunk(Stereo16), {"data", FourFrames}}, {}, "RIFF", "AVI ");
     },
     "EWaveError: Not a RIFF WAVE file"},
    {"lower-case wave",
     [] {
       return Riff({FmtChunk(Stereo16), {"data", FourFrames}}, {}, "RIFF", "wave");
     },
     "EWaveError: Not a RIFF WAVE file"},
    {"header only", [] { return Riff({}); }, "EWaveError: No data chunk found."},
    {"no data chunk",
     [] {
       return Riff({FmtChunk(Stereo16), {"LIST", Bytes(27, 'x')}});
     },
     "EWaveError: No data chunk found."},
    {"upper-case DATA is another chunk",
     [] {
       return Riff({FmtChunk(Stereo16), {"DATA", FourFrames}});
     },
     "EWaveError: No data chunk found."},
    {"chunk header cut after the identifier",
     [] {
       Bytes B = Riff({FmtChunk(Stereo16)});
       AppendId(B, "data");
       return B;
     },
     "EWaveError: No data chunk found."},
    {"chunk header cut in the size",
     [] {
       Bytes B = Riff({FmtChunk(Stereo16)});
       AppendId(B, "data");
       B.push_back(8);
       return B;
     },
     "EWaveError: No data chunk found."},
    {"chunk size beyond the end of the file",
     [] {
       return Riff({FmtChunk(Stereo16), {"LIST", Bytes(10, 'x'), 1000000}});
     },
     "EWaveError: No data chunk found."},
    {"chunk size 0xFFFFFFFF hides the data chunk",
     [] {
       return Riff({FmtChunk(Stereo16), {"junk", Bytes(6, 0), 0xFFFFFFFFu}, {"data", FourFrames}});
     },
     "EWaveError: No data chunk found."},
    {"format chunk cut short", [] { return Take(Riff({FmtChunk(Stereo16)}), 12 + 8 + 9); },
     "EWaveError: No data chunk found."},
    {"format size beyond the end of the file",
     [] {
       return Riff({{"fmt ", FmtBody(Stereo16, 16), 5000}, {"data", FourFrames}});
     },
     "EWaveError: No data chunk found."},
    {"nChannels 0",
     [] {
       Fmt F;
       F.Channels = 0;
       F.BlockAlign = 4;
       return SimpleWave(F, FourFrames);
     },
     "EDivByZero: Division by zero"},
    {"nChannels 0 in a 14-byte chunk",
     [] {
       Fmt F;
       F.Channels = 0;
       F.BlockAlign = 4;
       return SimpleWave(F, FourFrames, 14);
     },
     "EDivByZero: Division by zero"},
    {"bits of a 14-byte chunk beyond 65535",
     [] {
       Fmt F;
       F.Channels = 1;
       F.BlockAlign = 65535;
       return SimpleWave(F, FourFrames, 14);
     },
     "ERangeCheck: Range check error"},
};

TEST(HeaderReader, MalformedHeaders) {
  for (const Malformed& M : MalformedHeaders)
    EXPECT_EQ(Load(M.Build()), M.Expected) << M.Name;
}

// Header faults that the strict reading (loudness mode, the report, folder runs) names, each
// with the lenient reading's outcome of the same bytes, which manual and automatic runs keep.
struct StrictFault {
  const char* Name;
  std::function<Bytes()> Build;
  const char* Strict;
  const char* Lenient;
};

Fmt Extensible(uint16_t Container, uint16_t Valid) {
  Fmt F;
  F.Tag = WAVE_FORMAT_EXTENSIBLE;
  F.Bits = Container;
  F.ValidBits = Valid;
  F.BlockAlign = static_cast<uint16_t>(2 * Container / 8);
  return F;
}

const StrictFault StrictFaults[] = {
    {"two format chunks",
     [] {
       return Riff({FmtChunk(Stereo16), FmtChunk(Stereo16), {"data", FourFrames}});
     },
     "EWaveError: More than one format chunk.", ""},
    {"PCM chunk of 14 bytes",
     [] {
       Fmt F;
       F.BlockAlign = 4;
       return SimpleWave(F, FourFrames, 14);
     },
     "EWaveError: Format chunk too short: 14 bytes, where format tag 0x0001 needs 16.", ""},
    {"float chunk of 14 bytes",
     [] { return SimpleWave(PlainFmt(WAVE_FORMAT_IEEE_FLOAT, 32, 32, 2, 44100), FourFrames, 14); },
     "EWaveError: Format chunk too short: 14 bytes, where format tag 0x0003 needs 16.", ""},
    // The 22 extensible bytes after a 16-byte chunk are the data chunk's header and samples.
    {"extensible chunk of 16 bytes borrows the data chunk",
     [] { return SimpleWave(Extensible(16, 16), FourFrames, 16); },
     "EWaveError: Format chunk too short: 16 bytes, where format tag 0xFFFE needs 40.", ""},
    {"extensible chunk of 18 bytes", [] { return SimpleWave(Extensible(16, 16), FourFrames, 18); },
     "EWaveError: Format chunk too short: 18 bytes, where format tag 0xFFFE needs 40.", ""},
    {"PCM chunk of 17 bytes cuts its cbSize", [] { return SimpleWave(Stereo16, FourFrames, 17); },
     "EWaveError: Format chunk too short: 17 bytes, where its cbSize field needs 18.", ""},
    {"other tag without cbSize",
     [] { return SimpleWave(PlainFmt(6, 8, 8, 2, 8000), FourFrames, 16); },
     "EWaveError: Format chunk too short: 16 bytes, where format tag 0x0006 needs 18.", ""},
    {"other tag whose cbSize runs past the chunk",
     [] {
       Fmt F = PlainFmt(2, 16, 4, 2, 8000);
       F.CbSize = 32;
       return SimpleWave(F, FourFrames, 20);
     },
     "EWaveError: Format chunk too short: 20 bytes, where format tag 0x0002 with cbSize 32 needs "
     "50.",
     ""},
    {"PCM cbSize larger than the chunk",
     [] { return SimpleWave(Stereo16, FourFrames, 18); }, // CbSize 22
     "EWaveError: Format chunk's cbSize of 22 disagrees with its length: 18 bytes, where 18 + "
     "cbSize is 40.",
     ""},
    {"extensible cbSize 0 in a 40-byte chunk",
     [] {
       Fmt F = Extensible(24, 24);
       F.CbSize = 0;
       return SimpleWave(F, Bytes(12, 0), 40);
     },
     "EWaveError: Format chunk's cbSize of 0 disagrees with its length: 40 bytes, where 18 + "
     "cbSize is 18.",
     ""},
    {"extensible chunk longer than its cbSize",
     [] { return SimpleWave(Extensible(24, 24), Bytes(12, 0), 44); },
     "EWaveError: Format chunk's cbSize of 22 disagrees with its length: 44 bytes, where 18 + "
     "cbSize is 40.",
     ""},
    {"format size beyond the end of the file",
     [] {
       return Riff({{"fmt ", FmtBody(Stereo16, 16), 5000}, {"data", FourFrames}});
     },
     "EWaveError: Format chunk's cbSize of 24932 disagrees with its length: 5000 bytes, where 18 + "
     "cbSize is 24950.",
     "EWaveError: No data chunk found."},
    {"format chunk cut short", [] { return Take(Riff({FmtChunk(Stereo16)}), 12 + 8 + 9); },
     "EWaveError: No data chunk found.", "EWaveError: No data chunk found."},
    {"nChannels 0",
     [] {
       Fmt F;
       F.Channels = 0;
       F.BlockAlign = 4;
       return SimpleWave(F, FourFrames);
     },
     "EDivByZero: Division by zero", "EDivByZero: Division by zero"},
    {"tiny format chunk",
     [] {
       return Riff({{"fmt ", {1}}, {"data", FourFrames}});
     },
     "EWaveError: Format chunk too short: 1 bytes, where format tag 0x0000 needs 18.", ""},
};

TEST(HeaderReader, StrictReadingNamesEachFaultAndTheLenientOneIsUnchanged) {
  for (const StrictFault& F : StrictFaults) {
    for (const bool FromFile : {false, true}) {
      TExtWaveFile Strict;
      Strict.StrictHeader = true;
      TExtWaveFile Lenient;
      const Bytes Content = F.Build();
      EXPECT_EQ(FromFile ? LoadFile(Strict, Content) : Load(Strict, Content), F.Strict)
          << F.Name << " " << FromFile;
      EXPECT_EQ(FromFile ? LoadFile(Lenient, Content) : Load(Lenient, Content), F.Lenient)
          << F.Name << " " << FromFile;
    }
  }
}

// Headers that both readings take alike: the strict one reads every field as the lenient one.
TEST(HeaderReader, StrictReadingTakesWellFormedHeadersAlike) {
  Fmt Ext = Extensible(24, 20);
  Ext.ChannelMask = 0x33;
  Fmt Eighteen;
  Eighteen.CbSize = 0;
  const Bytes Cases[] = {
      SimpleWave(Stereo16, FourFrames),
      Riff({{"LIST", Bytes(27, 'x')},
            FmtChunk(Eighteen, 18),
            {"fact", {4, 0, 0, 0}},
            {"data", FourFrames}}),
      SimpleWave(Ext, Bytes(12, 0), 40),
      SimpleWave(PlainFmt(WAVE_FORMAT_PCM, 24, 20, 2, 48000), Bytes(12, 0)),
  };
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    TExtWaveFile Strict;
    Strict.StrictHeader = true;
    TExtWaveFile Lenient;
    std::size_t StrictStart = 0, LenientStart = 0;
    ASSERT_EQ(Load(Strict, Cases[I], &StrictStart), "") << I;
    ASSERT_EQ(Load(Lenient, Cases[I], &LenientStart), "") << I;
    EXPECT_EQ(StrictStart, LenientStart) << I;
    EXPECT_EQ(Strict.FmtSize, Lenient.FmtSize) << I;
    EXPECT_EQ(Strict.wFormatTag, Lenient.wFormatTag) << I;
    EXPECT_EQ(Strict.nChannels, Lenient.nChannels) << I;
    EXPECT_EQ(Strict.nSamplesPerSec, Lenient.nSamplesPerSec) << I;
    EXPECT_EQ(Strict.nAvgBytesPerSec, Lenient.nAvgBytesPerSec) << I;
    EXPECT_EQ(Strict.nBlockAlign, Lenient.nBlockAlign) << I;
    EXPECT_EQ(Strict.wBitsPerSample, Lenient.wBitsPerSample) << I;
    EXPECT_EQ(Strict.wValidBitsPerSample, Lenient.wValidBitsPerSample) << I;
    EXPECT_EQ(Strict.cbSize, Lenient.cbSize) << I;
    EXPECT_EQ(Strict.dwChannelMask, Lenient.dwChannelMask) << I;
    EXPECT_EQ(0, std::memcmp(Strict.SubFormat, Lenient.SubFormat, 16)) << I;
    EXPECT_EQ(Strict.DataSize, Lenient.DataSize) << I;
    EXPECT_EQ(Strict.Riff->Chunks.size(), Lenient.Riff->Chunks.size()) << I;
  }
}

// Writers that leave the extensible chunk's significant bits at 0 mean the whole container; the
// lenient reading keeps the 0, which no transfer takes.
TEST(HeaderReader, StrictReadingTakesValidBitsZeroAsTheContainer) {
  const Bytes Content = SimpleWave(Extensible(24, 0), Bytes(12, 0), 40);
  TExtWaveFile Strict;
  Strict.StrictHeader = true;
  ASSERT_EQ(Load(Strict, Content), "");
  EXPECT_EQ(Strict.wBitsPerSample, 24);
  EXPECT_EQ(Strict.wValidBitsPerSample, 24);
  TExtWaveFile Lenient;
  ASSERT_EQ(Load(Lenient, Content), "");
  EXPECT_EQ(Lenient.wValidBitsPerSample, 0);
}

// One walk, two sources: the same bytes in a file give the same outcome as in memory.
TEST(HeaderReader, FileSourceWalksAsTheMemorySource) {
  for (const Malformed& M : MalformedHeaders) {
    TExtWaveFile W;
    EXPECT_EQ(LoadFile(W, M.Build()), M.Expected) << M.Name;
  }
}

TEST(HeaderReader, OpenFailures) {
  TempDir Dir;
  TExtWaveFile Missing;
  EXPECT_THROW(
      {
        try {
          Missing.LoadHeader(Dir / "missing.wav");
        } catch (const EInOutError& E) {
          EXPECT_STREQ(E.what(), "File I/O error reading RIFF header.");
          throw;
        }
      },
      EInOutError);
  TExtWaveFile Directory; // opens, but the first read fails
  EXPECT_THROW(
      {
        try {
          Directory.LoadHeader(Dir.Path());
        } catch (const EInOutError& E) {
          EXPECT_STREQ(E.what(), "File I/O error reading RIFF header.");
          throw;
        }
      },
      EInOutError);
}

TEST(HeaderReader, PlainFileLeavesPositionAtFirstSample) {
  TExtWaveFile W;
  ASSERT_EQ(LoadFile(W, SimpleWave(Stereo16, FourFrames)), "");
  EXPECT_EQ(W.FileHandle.Position(), 44);
  EXPECT_EQ(std::string(W.Riff->RiffId, 4), "RIFF");
  EXPECT_EQ(std::string(W.Riff->WaveId, 4), "WAVE");
  EXPECT_EQ(W.Riff->RiffSize, 36u + FourFrames.size());
  EXPECT_EQ(std::string(W.FmtId, 4), "fmt ");
  EXPECT_EQ(W.FmtSize, 16u);
  EXPECT_EQ(W.wFormatTag, 1);
  EXPECT_EQ(W.nChannels, 2);
  EXPECT_EQ(W.nSamplesPerSec, 44100u);
  EXPECT_EQ(W.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(W.nBlockAlign, 4);
  EXPECT_EQ(W.wBitsPerSample, 16);
  EXPECT_EQ(W.wValidBitsPerSample, 16);
  EXPECT_EQ(W.cbSize, 0);
  EXPECT_EQ(std::string(W.DataId, 4), "data");
  EXPECT_EQ(W.DataSize, FourFrames.size());
  EXPECT_TRUE(W.Riff->Chunks.empty());
  uint8_t First[2];
  ASSERT_EQ(W.FileHandle.ReadFull(First, 2), 2);
  EXPECT_EQ(First[0], 1);
  EXPECT_EQ(First[1], 0);
}

TEST(HeaderReader, FourteenByteFormat) {
  Fmt F;
  F.BlockAlign = 4;
  F.Channels = 2;
  F.Bits = 99; // not in the chunk
  TExtWaveFile W;
  std::size_t DataStart = 0;
  ASSERT_EQ(Load(W, SimpleWave(F, FourFrames, 14), &DataStart), "");
  EXPECT_EQ(W.FmtSize, 14u);
  EXPECT_EQ(W.wBitsPerSample, 16);
  EXPECT_EQ(W.wValidBitsPerSample, 16);
  EXPECT_EQ(DataStart, 12u + 8 + 14 + 8);
}

TEST(HeaderReader, ContainerRule) {
  // (bits in the file, block align for 2 channels) -> (valid, container)
  const uint16_t Cases[][4] = {
      {8, 2, 8, 8},    {12, 4, 12, 16}, {16, 4, 16, 16}, {20, 6, 20, 24},
      {24, 6, 24, 24}, {32, 8, 32, 32}, {4, 2, 0, 4}, // below 8: neither field changes
      {17, 6, 17, 24}};
  for (const auto& C : Cases) {
    Fmt F;
    F.Bits = C[0];
    F.BlockAlign = C[1];
    TExtWaveFile W;
    ASSERT_EQ(Load(W, SimpleWave(F, FourFrames)), "") << C[0];
    EXPECT_EQ(W.wValidBitsPerSample, C[2]) << C[0];
    EXPECT_EQ(W.wBitsPerSample, C[3]) << C[0];
  }
}

TEST(HeaderReader, EighteenByteFormatWithCbSizeZero) {
  Fmt F;
  F.CbSize = 0;
  TExtWaveFile W;
  std::size_t DataStart = 0;
  ASSERT_EQ(
      Load(W, Riff({FmtChunk(F, 18), {"fact", {4, 0, 0, 0}}, {"data", FourFrames}}), &DataStart),
      "");
  EXPECT_EQ(W.FmtSize, 18u);
  EXPECT_EQ(W.cbSize, 0);
  ASSERT_EQ(W.Riff->Chunks.size(), 1u); // the fact chunk, found right after the 18 bytes
  EXPECT_EQ(std::string(W.Riff->Chunks[0].ChunkId, 4), "fact");
  EXPECT_EQ(W.Riff->Chunks[0].ChunkSize, 4u);
  EXPECT_EQ(W.wBitsPerSample, 16);
  EXPECT_EQ(W.DataSize, FourFrames.size());
  EXPECT_EQ(DataStart, 12u + 26 + 12 + 8);
}

TEST(HeaderReader, ExtensibleFormat) {
  Fmt F;
  F.Tag = WAVE_FORMAT_EXTENSIBLE;
  F.Bits = 24;
  F.ValidBits = 20;
  F.BlockAlign = 6;
  F.ChannelMask = 0x33;
  TExtWaveFile W;
  std::size_t DataStart = 0;
  ASSERT_EQ(Load(W, Riff({FmtChunk(F, 40), {"data", Bytes(12, 0)}}), &DataStart), "");
  EXPECT_EQ(W.FmtSize, 40u);
  EXPECT_EQ(W.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(W.wBitsPerSample, 24); // as stored
  EXPECT_EQ(W.wValidBitsPerSample, 20);
  EXPECT_EQ(W.cbSize, 22);
  EXPECT_EQ(W.dwChannelMask, 0x33u);
  EXPECT_EQ(0, std::memcmp(W.SubFormat, F.SubFormat, 16));
  EXPECT_EQ(W.DataSize, 12u);
  EXPECT_EQ(DataStart, 68u);
}

TEST(HeaderReader, OddListChunkWithPadByte) {
  Bytes List(27);
  for (std::size_t I = 0; I < List.size(); ++I)
    List[I] = static_cast<uint8_t>('A' + I);
  Chunk ListChunk{"LIST", List};
  ListChunk.PadByte = 'd'; // a pad byte that would mislead a reader that doesn't skip it
  TExtWaveFile W;
  std::size_t DataStart = 0;
  ASSERT_EQ(Load(W, Riff({FmtChunk(Stereo16), ListChunk, {"data", FourFrames}}), &DataStart), "");
  ASSERT_EQ(W.Riff->Chunks.size(), 1u);
  EXPECT_EQ(std::string(W.Riff->Chunks[0].ChunkId, 4), "LIST");
  EXPECT_EQ(W.Riff->Chunks[0].ChunkSize, 27u);
  EXPECT_EQ(W.DataSize, FourFrames.size());
  EXPECT_EQ(DataStart, 12u + 24 + 8 + 28 + 8);
}

TEST(HeaderReader, TwoFormatChunksKeepTheLaterOne) {
  Fmt First;
  Fmt Second;
  Second.Channels = 1;
  Second.Rate = 8000;
  Second.Bits = 8;
  Second.ValidBits = 8;
  TExtWaveFile W;
  ASSERT_EQ(Load(W, Riff({FmtChunk(First), FmtChunk(Second), {"data", FourFrames}})), "");
  EXPECT_EQ(W.nChannels, 1);
  EXPECT_EQ(W.nSamplesPerSec, 8000u);
  EXPECT_EQ(W.nBlockAlign, 1);
  EXPECT_EQ(W.wBitsPerSample, 8);
  EXPECT_EQ(W.wValidBitsPerSample, 8);
  EXPECT_TRUE(W.Riff->Chunks.empty());
}

TEST(HeaderReader, ShortLaterFormatChunkKeepsEarlierFields) {
  Fmt First;
  First.Bits = 24;
  First.BlockAlign = 6;
  Fmt Second; // 14 bytes: no bits field; bits from nBlockAlign x 8 / nChannels
  Second.Channels = 1;
  Second.BlockAlign = 2;
  TExtWaveFile W;
  ASSERT_EQ(Load(W, Riff({FmtChunk(First, 18), FmtChunk(Second, 14), {"data", FourFrames}})), "");
  EXPECT_EQ(W.FmtSize, 14u);
  EXPECT_EQ(W.wBitsPerSample, 16);
  EXPECT_EQ(W.wValidBitsPerSample, 16);
  EXPECT_EQ(W.cbSize, 22); // from the first chunk, which had 18 bytes
}

TEST(HeaderReader, DataBeforeFormat) {
  TExtWaveFile W;
  ASSERT_EQ(Load(W, Riff({{"data", FourFrames}, FmtChunk(Stereo16)})), "");
  EXPECT_EQ(W.wFormatTag, 0);
  EXPECT_EQ(W.nChannels, 0);
  EXPECT_EQ(W.nBlockAlign, 0);
  EXPECT_EQ(W.DataSize, FourFrames.size());
  float Block[8];
  try {
    W.ReadFrames(Block, 1);
    FAIL() << "no failure";
  } catch (const EDivByZero& E) {
    EXPECT_STREQ(E.what(), "Division by zero");
  }
}

TEST(HeaderReader, OtherChunksAndCaseOfIdentifiers) {
  TExtWaveFile W;
  Fmt Other;
  Other.Channels = 6;
  ASSERT_EQ(Load(W, Riff({FmtChunk(Stereo16),
                          {"fact", {1, 2, 3, 4}},
                          {"FMT ", FmtBody(Other)},
                          {"Data", {9}},
                          {"data", FourFrames}})),
            "");
  ASSERT_EQ(W.Riff->Chunks.size(), 3u);
  EXPECT_EQ(std::string(W.Riff->Chunks[0].ChunkId, 4), "fact");
  EXPECT_EQ(std::string(W.Riff->Chunks[1].ChunkId, 4), "FMT ");
  EXPECT_EQ(std::string(W.Riff->Chunks[2].ChunkId, 4), "Data");
  EXPECT_EQ(W.Riff->Chunks[2].ChunkSize, 1u);
  EXPECT_EQ(W.nChannels, 2); // "FMT " is not the format chunk
}

TEST(HeaderReader, EmptyOrMissingData) {
  TExtWaveFile Empty;
  ASSERT_EQ(Load(Empty, SimpleWave(Stereo16, {})), "");
  EXPECT_EQ(Empty.DataSize, 0u);
  // The bytes end right after the data chunk's header, which declares 1000 bytes.
  TExtWaveFile Ends;
  const Bytes Content = Riff({FmtChunk(Stereo16), {"data", {}, 1000}});
  std::size_t DataStart = 0;
  ASSERT_EQ(Load(Ends, Content, &DataStart), "");
  EXPECT_EQ(Ends.DataSize, 1000u);
  EXPECT_EQ(DataStart, Content.size());
}

// A chunk that declares nearly 4 GiB costs what its header costs, from memory, from a file (read
// through the file source's buffer of 64 KiB) and from a stream (below).
TEST(HeaderReader, HostileChunkSizeAllocatesOnlyWhatIsThere) {
  const Bytes Content = Riff({FmtChunk(Stereo16), {"LIST", Bytes(10, 'x'), 0xFFFFFFF0u}});
  TempDir Dir;
  const std::string Path = Dir / "in.wav";
  WriteFile(Path, Content);
  const std::size_t Buffer = 1 << 16, Bookkeeping = 4096;
  for (const bool FromFile : {false, true}) {
    TExtWaveFile W;
    std::string Result;
    const std::size_t Taken = HeapTakenBy(
        [&] { Result = Outcome([&] { FromFile ? W.LoadHeader(Path) : W.LoadHeader(Content); }); });
    EXPECT_EQ(Result, "EWaveError: No data chunk found.") << FromFile;
    ASSERT_EQ(W.Riff->Chunks.size(), 1u) << FromFile;
    EXPECT_EQ(W.Riff->Chunks[0].ChunkSize, 0xFFFFFFF0u) << FromFile; // as declared
    EXPECT_LE(Taken, (FromFile ? Buffer : 0) + Bookkeeping) << FromFile;
  }
}

// A child process that writes Content into the FIFO and ends; returns its pid.
pid_t WriteIntoFifo(const std::string& Fifo, const Bytes& Content) {
  return ampliva::test::StartChild([] {},
                                   [&] {
                                     int Fd = ::open(Fifo.c_str(), O_WRONLY);
                                     (void)!::write(Fd, Content.data(), Content.size());
                                     return 0;
                                   });
}

TEST(HeaderReader, HostileChunkFromAPipe) {
  // Length unknown: the body is read as it arrives and not kept.
  TempDir Dir;
  std::string Fifo = Dir / "in.fifo";
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  Bytes Content = Riff({FmtChunk(Stereo16), {"LIST", Bytes(3000, 'y'), 0xFFFFFFF0u}});
  const pid_t Pid = WriteIntoFifo(Fifo, Content);
  ASSERT_GE(Pid, 0);
  TExtWaveFile W;
  std::string Result;
  const std::size_t Taken = HeapTakenBy([&] { Result = Outcome([&] { W.LoadHeader(Fifo); }); });
  // A pipe cannot be moved to the chunk's declared end, where the next identifier is read.
  EXPECT_EQ(Result, "EInOutError: File I/O error reading chunk ID.");
  int Status;
  ::waitpid(Pid, &Status, 0);
  ASSERT_EQ(W.Riff->Chunks.size(), 1u);
  EXPECT_EQ(W.Riff->Chunks[0].ChunkSize, 0xFFFFFFF0u);
  EXPECT_LE(Taken, 4096u); // the body passes through a scratch block on the stack
}

// A stream is read byte-exact: nothing of the samples is taken ahead with the header.
TEST(HeaderReader, StreamLeavesTheSamplesUnread) {
  TempDir Dir;
  std::string Fifo = Dir / "in.fifo";
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  const Bytes Content = Riff({{"LIST", Bytes(70000, 'l')},
                              FmtChunk(Stereo16),
                              {"fact", {1, 2, 3, 4}},
                              {"data", FourFrames}});
  const pid_t Pid = WriteIntoFifo(Fifo, Content);
  ASSERT_GE(Pid, 0);
  TExtWaveFile W;
  W.LoadHeader(Fifo);
  float Block[8];
  EXPECT_EQ(W.ReadFrames(Block, 8), 4u);
  EXPECT_EQ(Block[7], W.DecodeSample(0xFFFC)); // the last code, -4
  int Status;
  ::waitpid(Pid, &Status, 0);
  ASSERT_EQ(W.Riff->Chunks.size(), 2u);
  EXPECT_EQ(W.Riff->Chunks[0].ChunkSize, 70000u);
  EXPECT_EQ(W.Riff->Chunks[1].ChunkSize, 4u);
}

// The header is read through a buffer of 64 KiB. A leading chunk of every length around that
// size puts the buffer's edge inside each later part in turn: a chunk header, the format chunk
// (whose 14-byte declared size is read past for an extensible tag, so the walk moves back), an
// odd body with its pad byte, and the data chunk's header.
TEST(HeaderReader, BufferEdgeInsideEveryPartOfTheHeader) {
  constexpr std::size_t Edge = 1 << 16;
  Fmt Ext;
  Ext.Tag = WAVE_FORMAT_EXTENSIBLE;
  Ext.Channels = 2;
  Ext.BlockAlign = 4;
  Ext.ValidBits = 12;
  for (std::size_t Lead = Edge - 12 - 8 - 110; Lead <= Edge + 2; ++Lead) {
    Bytes LeadBody(Lead);
    for (std::size_t I = 0; I < Lead; ++I)
      LeadBody[I] = static_cast<uint8_t>(I * 7);
    // The short extensible chunk's 22 extra bytes are the "odd " chunk's header and body.
    const Bytes Odd{'a', 'b', 'c', 'd', 'e'};
    const Bytes Content = Riff({{"LIST", LeadBody},
                                FmtChunk(Ext, 14),
                                {"odd ", Odd},
                                FmtChunk(Stereo16, 16),
                                {"fact", {4, 0, 0, 0}},
                                {"data", FourFrames}});
    TExtWaveFile W;
    ASSERT_EQ(LoadFile(W, Content), "") << Lead;
    EXPECT_EQ(W.FileHandle.Position(), static_cast<off_t>(Content.size() - FourFrames.size()))
        << Lead;
    ASSERT_EQ(W.Riff->Chunks.size(), 3u) << Lead;
    EXPECT_EQ(W.Riff->Chunks[0].ChunkSize, Lead);
    EXPECT_EQ(std::string(W.Riff->Chunks[1].ChunkId, 4), "odd ");
    EXPECT_EQ(W.Riff->Chunks[1].ChunkSize, Odd.size()) << Lead;
    EXPECT_EQ(W.Riff->Chunks[2].ChunkSize, 4u) << Lead;
    // The extensible fields were read from the bytes after the 14-byte chunk; the later
    // format chunk then set the rest.
    EXPECT_EQ(W.wFormatTag, 1) << Lead;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(W.SubFormat) + 2, 5), "abcde") << Lead;
    EXPECT_EQ(W.nBlockAlign, 4) << Lead;
    EXPECT_EQ(W.DataSize, FourFrames.size()) << Lead;
    float Block[8];
    ASSERT_EQ(W.ReadFrames(Block, 4), 4u) << Lead;
    EXPECT_EQ(Block[7], W.DecodeSample(0xFFFC)) << Lead; // the last code, -4
  }
}

TEST(HeaderReader, BodyLargerThanTheBufferAndAChunkEndPastTheFile) {
  Bytes Big(200001);
  for (std::size_t I = 0; I < Big.size(); ++I)
    Big[I] = static_cast<uint8_t>(I % 251);
  TExtWaveFile W;
  const Bytes Content = Riff({{"LIST", Big}, FmtChunk(Stereo16), {"data", FourFrames}});
  ASSERT_EQ(LoadFile(W, Content), "");
  EXPECT_EQ(W.Riff->Chunks[0].ChunkSize, Big.size());
  EXPECT_EQ(W.FileHandle.Position(), static_cast<off_t>(Content.size() - FourFrames.size()));

  // A chunk that declares more than the file holds: the walk goes on past the end of the file,
  // where no further chunk header can be read.
  TExtWaveFile Past;
  Bytes Cut = Riff({FmtChunk(Stereo16), {"LIST", Big, 300000, false}});
  EXPECT_EQ(LoadFile(Past, Cut), "EWaveError: No data chunk found.");
  EXPECT_EQ(Past.Riff->Chunks[0].ChunkSize, 300000u);
}

// Millions of tiny chunks cost nothing each: the list counts them and keeps the first few, and the
// walk keeps nothing else. Regression: every chunk's 8 header bytes were kept, 800 MB for 100
// million empty chunks.
TEST(HeaderReader, ManyTinyChunksCostNothingEach) {
  constexpr std::size_t Count = 1000000;
  Bytes Content = Riff({FmtChunk(Stereo16)});
  Content.reserve(Content.size() + Count * 10 + 64);
  for (std::size_t I = 0; I < Count; ++I) {
    AppendId(Content, I % 2 ? "one" : "none");
    Append32(Content, I % 2);
    if (I % 2)
      Content.insert(Content.end(), {static_cast<uint8_t>(I), 0});
  }
  Append(Content, ChunkBytes({"data", FourFrames}));
  TExtWaveFile W;
  std::size_t DataStart = 0;
  const std::size_t LiveBefore = HeapLiveBytes;
  ASSERT_EQ(Load(W, Content, &DataStart), "");
  const std::size_t Held = HeapLiveBytes - LiveBefore;
  ASSERT_EQ(W.Riff->Chunks.size(), Count);
  ASSERT_EQ(W.Riff->Chunks.Kept(), TChunkList::KeptChunks);
  const std::size_t Last = TChunkList::KeptChunks - 1;
  EXPECT_EQ(std::string(W.Riff->Chunks[Last].ChunkId, 4), "one ");
  EXPECT_EQ(W.Riff->Chunks[Last].ChunkSize, 1u);
  EXPECT_EQ(W.Riff->Chunks[Last - 1].ChunkSize, 0u);
  EXPECT_THROW((void)W.Riff->Chunks[Last + 1], std::out_of_range);
  EXPECT_EQ(DataStart, Content.size() - FourFrames.size());
  EXPECT_LT(Held, 4096u); // against 8 MB for the headers of the million
}

} // namespace
