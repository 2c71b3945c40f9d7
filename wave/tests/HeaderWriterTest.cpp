// SaveHeader: the 44- and 68-byte headers byte for byte, the overwrite check, the
// same-file protection and the /dev/full error.
#include "Raised.h"
#include "WaveBytes.h"
#include "WaveEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ampliva;
using namespace wavebytes;
using ampliva::test::RaisedMessage;

namespace {

// 16-bit stereo at 44100 Hz, 100 frames.
void SetStereo16(TExtWaveFile& W) {
  W.wFormatTag = WAVE_FORMAT_PCM;
  W.nChannels = 2;
  W.nSamplesPerSec = 44100;
  W.nAvgBytesPerSec = 4 * 44100;
  W.nBlockAlign = 4;
  W.wBitsPerSample = 16;
  W.wValidBitsPerSample = 16;
  W.FmtSize = 16;
  W.DataSize = 400;
  W.Riff->RiffSize = W.FmtSize + W.DataSize + 20;
}

const uint8_t PcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

TEST(HeaderWriter, FortyFourByteHeader) {
  TempDir Dir;
  TExtWaveFile W;
  SetStereo16(W);
  W.SaveHeader(Dir / "out.wav");
  EXPECT_EQ(W.FileHandle.Position(), 44);
  W.FinishOutput();
  const Bytes Expected = {
      'R',  'I',  'F',  'F',  0xB4, 0x01, 0x00, 0x00, // RiffSize = DataSize + 36 = 436
      'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',  //
      0x10, 0x00, 0x00, 0x00,                         // FmtSize 16
      0x01, 0x00,                                     // tag 1
      0x02, 0x00,                                     // 2 channels
      0x44, 0xAC, 0x00, 0x00,                         // 44100
      0x10, 0xB1, 0x02, 0x00,                         // 176400
      0x04, 0x00,                                     // block 4
      0x10, 0x00,                                     // 16 bits
      'd',  'a',  't',  'a',  0x90, 0x01, 0x00, 0x00, // DataSize 400
  };
  EXPECT_EQ(ReadFile(Dir / "out.wav"), Expected);
  EXPECT_EQ(std::string(W.Riff->RiffId, 4), "RIFF");
  EXPECT_EQ(std::string(W.Riff->WaveId, 4), "WAVE");
  EXPECT_EQ(std::string(W.FmtId, 4), "fmt ");
  EXPECT_EQ(std::string(W.DataId, 4), "data");
}

TEST(HeaderWriter, SixtyEightByteExtensibleHeader) {
  TempDir Dir;
  TExtWaveFile W;
  W.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  W.nChannels = 2;
  W.nSamplesPerSec = 48000;
  W.nAvgBytesPerSec = 6 * 48000;
  W.nBlockAlign = 6;
  W.wBitsPerSample = 24;
  W.wValidBitsPerSample = 20;
  W.cbSize = 22;
  W.dwChannelMask = 3;
  std::memcpy(W.SubFormat, PcmGuid, 16);
  W.FmtSize = 40;
  W.DataSize = 600;
  W.Riff->RiffSize = 40 + 600 + 20;
  W.SaveHeader(Dir / "ext.wav");
  EXPECT_EQ(W.FileHandle.Position(), 68);
  W.FinishOutput();
  Bytes Expected = {
      'R',  'I',  'F',  'F',  0x94, 0x02, 0x00, 0x00, // 660
      'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',  //
      0x28, 0x00, 0x00, 0x00,                         // FmtSize 40
      0xFE, 0xFF, 0x02, 0x00,                         // tag 0xFFFE, 2 channels
      0x80, 0xBB, 0x00, 0x00,                         // 48000
      0x00, 0x65, 0x04, 0x00,                         // 288000
      0x06, 0x00,                                     // block 6
      0x18, 0x00,                                     // container 24
      0x16, 0x00,                                     // cbSize 22
      0x14, 0x00,                                     // valid 20
      0x03, 0x00, 0x00, 0x00,                         // mask
  };
  Expected.insert(Expected.end(), PcmGuid, PcmGuid + 16);
  for (uint8_t B : {uint8_t{'d'}, uint8_t{'a'}, uint8_t{'t'}, uint8_t{'a'}, uint8_t{0x58},
                    uint8_t{0x02}, uint8_t{0}, uint8_t{0}})
    Expected.push_back(B);
  ASSERT_EQ(Expected.size(), 68u);
  EXPECT_EQ(ReadFile(Dir / "ext.wav"), Expected);
  // The container rule, whatever the tag: valid takes the container size.
  EXPECT_EQ(W.wBitsPerSample, 24);
  EXPECT_EQ(W.wValidBitsPerSample, 24);
}

TEST(HeaderWriter, SignificantBitsInTheBitsField) {
  TempDir Dir;
  TExtWaveFile W;
  SetStereo16(W);
  W.nBlockAlign = 6;
  W.nAvgBytesPerSec = 6 * 44100;
  W.wBitsPerSample = 24;
  W.wValidBitsPerSample = 20;
  W.SaveHeader(Dir / "20.wav");
  W.FinishOutput();
  Bytes File = ReadFile(Dir / "20.wav");
  ASSERT_EQ(File.size(), 44u);
  EXPECT_EQ(File[34], 20);
  EXPECT_EQ(File[35], 0);
  EXPECT_EQ(W.wBitsPerSample, 24);
  EXPECT_EQ(W.wValidBitsPerSample, 20);

  TExtWaveFile F;
  SetStereo16(F);
  F.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  F.nBlockAlign = 8;
  F.wBitsPerSample = 32;
  F.wValidBitsPerSample = 32;
  F.SaveHeader(Dir / "float.wav");
  F.FinishOutput();
  File = ReadFile(Dir / "float.wav");
  EXPECT_EQ(File[20], 3);
  EXPECT_EQ(File[34], 32);
}

TEST(HeaderWriter, ShortFormatSizesWriteOnlyTheirFields) {
  TempDir Dir;
  TExtWaveFile W;
  SetStereo16(W);
  W.FmtSize = 14;
  W.cbSize = 0x1234;
  W.SaveHeader(Dir / "14.wav");
  W.FinishOutput();
  Bytes File = ReadFile(Dir / "14.wav");
  ASSERT_EQ(File.size(), 42u);
  EXPECT_EQ(std::string(File.begin() + 34, File.begin() + 38), "data");

  TExtWaveFile E;
  SetStereo16(E);
  E.FmtSize = 18;
  E.cbSize = 0;
  E.SaveHeader(Dir / "18.wav");
  E.FinishOutput();
  File = ReadFile(Dir / "18.wav");
  ASSERT_EQ(File.size(), 46u);
  EXPECT_EQ(File[36], 0);
  EXPECT_EQ(std::string(File.begin() + 38, File.begin() + 42), "data");
}

TEST(HeaderWriter, ReplacesAnExistingFileWhenFinished) {
  TempDir Dir;
  std::string Path = Dir / "old.wav";
  WriteFile(Path, Bytes(1000, 0x55));
  TExtWaveFile W;
  SetStereo16(W);
  W.AlwaysOverwrite = true;
  W.SaveHeader(Path);
  EXPECT_EQ(ReadFile(Path), Bytes(1000, 0x55));
  W.FinishOutput();
  EXPECT_EQ(ReadFile(Path).size(), 44u);
}

TEST(HeaderWriter, NewFileModeFollowsTheUmask) {
  TempDir Dir;
  mode_t Old = ::umask(027);
  TExtWaveFile W;
  SetStereo16(W);
  W.SaveHeader(Dir / "mode.wav");
  W.FinishOutput();
  ::umask(Old);
  struct stat St;
  ASSERT_EQ(::stat((Dir / "mode.wav").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0640u);
}

// --- the overwrite check: the caller decides, and nothing is asked where nothing is replaced ---

enum : int { Saved = 0, Refused = 10, CreateFailed = 11, OtherFailure = 12 };

// Saves Path with a check that records the names it is asked about and gives Answer (none: no
// check at all).
int SaveWithCheck(const std::string& Path, bool AlwaysOverwrite, std::optional<bool> Answer,
                  std::vector<std::string>& Asked) {
  TExtWaveFile W;
  SetStereo16(W);
  W.AlwaysOverwrite = AlwaysOverwrite;
  TExtWaveFile::TOverwriteCheck Check;
  if (Answer)
    Check = [&](const std::string& Name) {
      Asked.push_back(Name);
      return *Answer;
    };
  try {
    W.SaveHeader(Path, Check);
    W.FinishOutput();
    return Saved;
  } catch (const EWaveError& E) {
    return std::string(E.what()) == "Output file already exists." ? Refused : OtherFailure;
  } catch (const EInOutError& E) {
    return std::string(E.what()) == "File I/O error writing RIFF header." ? CreateFailed
                                                                          : OtherFailure;
  } catch (...) {
    return OtherFailure;
  }
}

TEST(HeaderWriter, OverwriteCheck) {
  struct Case {
    const char* Name;
    bool Exists;
    bool Always;
    std::optional<bool> Answer;
    int Expected;
    bool AskedAbout;
  } const Cases[] = {
      {"existing, refused", true, false, false, Refused, true},
      {"existing, agreed", true, false, true, Saved, true},
      {"existing, no check", true, false, std::nullopt, Refused, false},
      {"existing, AlwaysOverwrite", true, true, false, Saved, false},
      {"new name", false, false, false, Saved, false},
      {"new name, no check", false, false, std::nullopt, Saved, false},
  };
  for (const Case& C : Cases) {
    TempDir Dir;
    const std::string Path = Dir / "out.wav";
    if (C.Exists)
      WriteFile(Path, Bytes(100, 0x77));
    std::vector<std::string> Asked;
    EXPECT_EQ(SaveWithCheck(Path, C.Always, C.Answer, Asked), C.Expected) << C.Name;
    EXPECT_EQ(Asked, C.AskedAbout ? std::vector<std::string>{Path} : std::vector<std::string>{})
        << C.Name;
    const std::size_t Size = C.Expected == Saved ? 44u : 100u;
    EXPECT_EQ(ReadFile(Path).size(), Size) << C.Name;
  }
  // A folder of that name: no question, the create fails.
  TempDir Dir;
  std::vector<std::string> Asked;
  EXPECT_EQ(SaveWithCheck(Dir.Path(), false, true, Asked), CreateFailed);
  EXPECT_TRUE(Asked.empty());
}

// --- /dev/full: a write that cannot complete is an error ---

TEST(HeaderWriter, DevFull) {
  TExtWaveFile W;
  SetStereo16(W);
  W.AlwaysOverwrite = true;
  EXPECT_EQ(RaisedMessage([&] { W.SaveHeader("/dev/full"); }),
            "File I/O error writing RIFF header.");

  float Block[8] = {0.1f, 0.2f, 0.3f, 0.4f, -0.1f, -0.2f, -0.3f, -0.4f};
  TExtWaveFile Int;
  SetStereo16(Int);
  Int.FileHandle = ampliva::FileHandle(::open("/dev/full", O_WRONLY));
  ASSERT_TRUE(Int.FileHandle.IsOpen());
  EXPECT_EQ(RaisedMessage([&] { Int.WriteFrames(Block, 4); }),
            "File I/O error writing integer wave data block.");

  TExtWaveFile Float;
  SetStereo16(Float);
  Float.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  Float.nBlockAlign = 8;
  Float.wBitsPerSample = Float.wValidBitsPerSample = 32;
  Float.FileHandle = ampliva::FileHandle(::open("/dev/full", O_WRONLY));
  ASSERT_TRUE(Float.FileHandle.IsOpen());
  EXPECT_EQ(RaisedMessage([&] { Float.WriteFrames(Block, 4); }),
            "File I/O error writing float wave data block.");
}

TEST(HeaderWriter, DevNullIsWrittenEvenWhenReadElsewhere) {
  // Streams are not protected: /dev/null may be standard input and the output at once.
  int Reader = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(Reader, 0);
  TExtWaveFile W;
  SetStereo16(W);
  W.AlwaysOverwrite = true;
  W.SaveHeader("/dev/null");
  ::close(Reader);
}

// --- same-file protection ---

TEST(HeaderWriter, RefusesTheOpenInputUnderAnyName) {
  TempDir Dir;
  std::string Input = Dir / "input.wav";
  Bytes Content = SimpleWave(Fmt{}, IntSamples({1, 2, 3, 4}, 2));
  WriteFile(Input, Content);
  ASSERT_EQ(::symlink(Input.c_str(), (Dir / "symlink.wav").c_str()), 0);
  ASSERT_EQ(::symlink("input.wav", (Dir / "relative.wav").c_str()), 0);
  ASSERT_EQ(::link(Input.c_str(), (Dir / "hardlink.wav").c_str()), 0);
  ASSERT_EQ(::mkdir((Dir / "sub").c_str(), 0700), 0);
  {
    TExtWaveFile In;
    In.LoadHeader(Input);
    for (const char* Name :
         {"symlink.wav", "relative.wav", "hardlink.wav", "input.wav", "sub/../input.wav"}) {
      TExtWaveFile Out;
      SetStereo16(Out);
      Out.AlwaysOverwrite = true;
      EXPECT_EQ(RaisedMessage([&] { Out.SaveHeader(Dir / Name); }),
                "File I/O error writing RIFF header.")
          << Name;
      EXPECT_FALSE(Out.FileHandle.IsOpen()) << Name;
      EXPECT_EQ(ReadFile(Input), Content) << Name;
    }
    // Another file is written as usual while the input is open.
    TExtWaveFile Other;
    SetStereo16(Other);
    Other.SaveHeader(Dir / "other.wav");
    Other.FinishOutput();
    // The input still reads from its first sample.
    float Block[4];
    EXPECT_EQ(In.ReadFrames(Block, 2), 2u);
  }
  // Once the input is closed, its other name may be replaced: the name gets the new file, and the
  // input keeps its own.
  TExtWaveFile Out;
  SetStereo16(Out);
  Out.AlwaysOverwrite = true;
  Out.SaveHeader(Dir / "hardlink.wav");
  Out.FinishOutput();
  EXPECT_EQ(ReadFile(Dir / "hardlink.wav").size(), 44u);
  EXPECT_EQ(ReadFile(Input), Content);
}

} // namespace
