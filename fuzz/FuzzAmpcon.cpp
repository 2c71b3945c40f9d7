// libFuzzer target: the bytes are an input file. Its header is read from memory, and every figure
// the engine derives from it is taken; then ampcon's whole job runs on it in this process: the
// header, the driver's checks, the buffers, both passes, the output header and blocks. Every input
// runs in manual and in automatic mode, in loudness mode and the report (which decode the other
// containers through libsndfile, so the seeds hold FLAC, AIFF, CAF, W64, RF64, Vorbis and MP3); the
// output type and the limit come from a hash of the bytes, so every type is reached and each input
// replays alike. The console output goes to /dev/null. The driver opens its input by name, so the
// bytes lie in an anonymous memory file named through /proc/self/fd; the output is created by name,
// in a scratch folder in a tmpfs.
#include "RunDriver.h"
#include "SampleLayout.h"
#include "WaveEngine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <span>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* What) {
  std::perror(What);
  std::abort();
}

// The scratch folder of the output, removed when the process ends normally.
class TScratch {
public:
  TScratch() {
    std::string Pattern =
        std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/ampliva-fuzz-XXXXXX";
    if (!::mkdtemp(Pattern.data()))
      Fail("mkdtemp");
    Dir_ = Pattern;
    Out = Dir_ + "/out.wav";
  }
  ~TScratch() {
    ::unlink(Out.c_str());
    ::rmdir(Dir_.c_str());
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;

  std::string Out;

private:
  std::string Dir_;
};

// The input's bytes in an anonymous memory file, which the driver opens by its /proc name.
class TMemoryInput {
public:
  TMemoryInput() : Fd_(::memfd_create("ampliva-fuzz-input", MFD_CLOEXEC)) {
    if (Fd_ < 0)
      Fail("memfd_create");
    Path = "/proc/self/fd/" + std::to_string(Fd_);
  }
  ~TMemoryInput() { ::close(Fd_); }
  TMemoryInput(const TMemoryInput&) = delete;
  TMemoryInput& operator=(const TMemoryInput&) = delete;

  void Hold(const uint8_t* Data, std::size_t Size) {
    if (::ftruncate(Fd_, 0) != 0)
      Fail("ftruncate");
    for (std::size_t Done = 0; Done < Size;) {
      const ssize_t W = ::pwrite(Fd_, Data + Done, Size - Done, static_cast<off_t>(Done));
      if (W <= 0)
        Fail("pwrite");
      Done += static_cast<std::size_t>(W);
    }
  }

  std::string Path;

private:
  int Fd_;
};

// Runs F; a failure of the engine is an outcome like any other.
template <typename TStep> void Outcome(const TStep& F) {
  try {
    F();
  } catch (const ampliva::Exception&) {
  }
}

// The header from memory, and the figures that the driver takes from it, for every output type.
void HeaderFigures(const uint8_t* Data, std::size_t Size) {
  using namespace ampliva;
  {
    TExtWaveFile Strict; // the reading of loudness mode, the report and folder runs
    Strict.ReadsExtensible = Strict.StrictHeader = true;
    Outcome([&] { Strict.LoadHeader(std::span(Data, Size)); });
  }
  TExtWaveFile In;
  std::size_t DataStart = 0;
  try {
    In.LoadHeader(std::span(Data, Size), &DataStart);
  } catch (const Exception&) {
    return;
  }
  (void)LayoutOf(In);
  (void)FrameSamples(In);
  Outcome([&] { (void)AnnouncedAsFloat(In); });
  Outcome([&] { (void)SampleBlockBytes(In, FramesPerBlock(In)); });
  uint32_t Frames = 0;
  Outcome([&] { Frames = DataFrames(In, Size - DataStart); });
  const std::optional<TSampleLayout> Types[] = {
      std::nullopt, TSampleLayout::Float(), TSampleLayout::FilledInteger(2),
      TSampleLayout::FilledInteger(3), TSampleLayout::FilledInteger(4)};
  for (const std::optional<TSampleLayout>& Type : Types) {
    TExtWaveFile Out;
    Outcome([&] {
      CopyFormat(In, Out, Type);
      SetSizes(Out, Frames);
    });
  }
}

uint32_t Fnv1a(const uint8_t* Data, std::size_t Size) {
  uint32_t Hash = 2166136261u;
  for (std::size_t I = 0; I < Size; ++I)
    Hash = (Hash ^ Data[I]) * 16777619u;
  return Hash;
}

// No pause after an error line: a failing input costs no second.
void QuickPause() {}

} // namespace

// The sanitizer's quarantine of freed blocks would alone fill the memory limit of the runs
// (256 MiB by default); a smaller one still catches a use after free of the last few jobs.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=32:detect_leaks=1";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The console output of millions of runs: discarded once, for the whole process.
  const int Null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (Null < 0 || ::dup2(Null, STDOUT_FILENO) < 0) {
    std::perror("/dev/null");
    std::abort();
  }
  ::close(Null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  HeaderFigures(Data, Size);

  static TScratch Scratch;
  static TMemoryInput Input;
  Input.Hold(Data, Size);
  static const char* const Types[] = {"", "/t=f", "/t=2", "/t=3", "/t=4"};
  const uint32_t Hash = Fnv1a(Data, Size);
  const std::string Type = Types[Hash % 5];
  // With limit 1 a full-scale sample becomes exactly 1.0, which integer outputs store as their
  // largest code.
  const std::string Limit = (Hash / 5) % 2 ? "/l=1" : "/l=0.9";
  // Manual, automatic and loudness mode, and the report alone (no mode: the /o is ignored).
  const std::vector<std::vector<std::string>> Modes{
      {"/b=5", Limit}, {"/a=-6", "/m=-1"}, {"/u=-16", "/p=-1", "/r"}, {"/r=json"}};
  for (const auto& Mode : Modes) {
    std::vector<std::string> Args{"ampcon", "/i=" + Input.Path, "/o=" + Scratch.Out};
    Args.insert(Args.end(), Mode.begin(), Mode.end());
    Args.insert(Args.end(), {Type, "/y"});
    ampliva::RunAmpcon(Args, QuickPause);
    ::unlink(Scratch.Out.c_str());
  }
  return 0;
}
