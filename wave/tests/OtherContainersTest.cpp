// The other containers' sniffing by content, the output's container by name, and the bext
// loudness fields' rounding.
#include "OtherContainers.h"
#include "LoudnessChunk.h"
#include "WaveBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <limits>
#include <string>
#include <unistd.h>

using namespace ampliva;
using namespace wavebytes;

namespace {

// The first bytes decide; a RIFF WAVE file and anything unclaimed stay with the WAV reader.
TEST(OtherContainers, TheContentDecidesNotTheName) {
  TempDir Dir;
  const std::string Wave(12, '\0');
  const struct {
    const char* Head;
    std::size_t Size;
    bool Other;
  } Cases[] = {
      {"RIFF\x24\0\0\0WAVEfmt ", 16, false},
      {"fLaC\0\0\0\x22", 8, true},
      {"FORM\0\0\0\0AIFF", 12, true},
      {"FORM\0\0\0\0AIFC", 12, true},
      {"FORM\0\0\0\0ILBM", 12, false},
      {"caff\0\x01\0\0", 8, true},
      {"OggS\0\x02", 6, true},
      {"ID3\x04\0\0", 6, true},
      {"\xFF\xFB\x90\x64", 4, true},
      {"RF64\xFF\xFF\xFF\xFFWAVE", 12, true},
      {"riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB", 12, true},
      {"riff\0\0\0\0WAVE", 12, false},
      {"hello world!", 12, false},
      {"fL", 2, false},
  };
  for (const auto& C : Cases) {
    const std::string Path = Dir / "x.flac";
    WriteFile(Path, Bytes(C.Head, C.Head + C.Size));
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    EXPECT_EQ(IsOtherContainer(Fd), C.Other) << std::string(C.Head, C.Size);
    // The descriptor's position is left where it was.
    EXPECT_EQ(::lseek(Fd, 0, SEEK_CUR), 0);
    ::close(Fd);
  }
}

TEST(OtherContainers, TheOutputsNameChoosesItsContainer) {
  const std::pair<const char*, TContainer> Cases[] = {
      {"a.wav", TContainer::Wave},    {"a.WAVE", TContainer::Wave},  {"a.flac", TContainer::Flac},
      {"a.FlAc", TContainer::Flac},   {"a.aif", TContainer::Aiff},   {"a.aiff", TContainer::Aiff},
      {"a.aifc", TContainer::Aiff},   {"a.caf", TContainer::Caf},    {"a.w64", TContainer::W64},
      {"a.rf64", TContainer::Rf64},   {"a.mp3", TContainer::Mp3},    {"a.opus", TContainer::Opus},
      {"a.ogg", TContainer::Vorbis},  {"a.oga", TContainer::Vorbis}, {"flac", TContainer::Wave},
      {"x.flac/a", TContainer::Wave}, {"a.txt", TContainer::Wave},
  };
  for (const auto& [Name, Container] : Cases)
    EXPECT_EQ(ContainerOfName(Name), Container) << Name;
}

// 100 times the value, rounded; silence's minus infinity and NaN the lowest, the rest clamped.
TEST(OtherContainers, BextFieldsAreAHundredTimesTheirValueRounded) {
  EXPECT_EQ(BextField(-23.0), -2300);
  EXPECT_EQ(BextField(-1.005), -100); // -100.49999... in binary
  EXPECT_EQ(BextField(-0.996), -100);
  EXPECT_EQ(BextField(7.346), 735);
  EXPECT_EQ(BextField(-std::numeric_limits<double>::infinity()), -32768);
  EXPECT_EQ(BextField(std::nan("")), -32768);
  EXPECT_EQ(BextField(400.0), 32767);
}

} // namespace
