// RemoveFailedOutput: which outputs a failed run removes.
#include "RunState.h"
#include "WaveBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace ampliva;
using wavebytes::TempDir;

namespace {

namespace fs = std::filesystem;

int OpenForWriting(const std::string& Path) {
  return ::open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

struct Case {
  const char* Name;
  // Sets up the run state as a failed run leaves it; returns the path that must (not) exist.
  std::function<std::string(const TempDir&, TRunState&)> Prepare;
  bool Removed;
};

const Case Cases[] = {
    {"the file this run created",
     [](const TempDir& D, TRunState& S) {
       S.OutPath = D / "out.wav";
       S.OutWave.FileHandle = FileHandle(OpenForWriting(S.OutPath));
       return S.OutPath;
     },
     true},
    {"reached through a link: the file, not the link",
     [](const TempDir& D, TRunState& S) {
       S.OutPath = D / "link.wav";
       fs::create_symlink(D / "out.wav", S.OutPath);
       S.OutWave.FileHandle = FileHandle(OpenForWriting(S.OutPath));
       return D / "out.wav";
     },
     true},
    {"another file put there meanwhile",
     [](const TempDir& D, TRunState& S) {
       S.OutPath = D / "out.wav";
       S.OutWave.FileHandle = FileHandle(OpenForWriting(S.OutPath));
       wavebytes::WriteFile(D / "other.wav", {1, 2, 3});
       fs::rename(D / "other.wav", S.OutPath);
       return S.OutPath;
     },
     false},
    {"a device",
     [](const TempDir&, TRunState& S) {
       S.OutPath = "/dev/null";
       S.OutWave.FileHandle = FileHandle(OpenForWriting(S.OutPath));
       return S.OutPath;
     },
     false},
    {"the input under another name",
     [](const TempDir& D, TRunState& S) {
       wavebytes::WriteFile(D / "in.wav", {1, 2, 3});
       fs::create_hard_link(D / "in.wav", D / "out.wav");
       S.InWave.FileHandle = FileHandle(::open((D / "in.wav").c_str(), O_RDONLY | O_CLOEXEC));
       S.OutPath = D / "out.wav";
       S.OutWave.FileHandle = FileHandle(OpenForWriting(S.OutPath));
       return S.OutPath;
     },
     false},
    {"no output opened by this run",
     [](const TempDir& D, TRunState& S) {
       S.OutPath = D / "out.wav";
       wavebytes::WriteFile(S.OutPath, {1, 2, 3});
       return S.OutPath;
     },
     false},
};

TEST(FailedOutput, RemovesOnlyTheRegularFileThisRunOpened) {
  for (const Case& C : Cases) {
    TempDir D;
    TRunState S;
    const std::string Path = C.Prepare(D, S);
    RemoveFailedOutput(S);
    EXPECT_EQ(fs::exists(Path), !C.Removed) << C.Name;
  }
}

} // namespace
