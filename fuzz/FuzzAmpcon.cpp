// libFuzzer target: the bytes are an input file, and ampcon's whole job runs on it in this
// process: the header, the driver's checks, the buffers, both passes, the output header and
// blocks. Every input runs in manual and in automatic mode; the output type and the limit come
// from a hash of the bytes, so every type is reached and each input replays alike. The console
// output goes to /dev/null, the input and output files to a scratch folder in a tmpfs.
#include "Driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A scratch folder for the input and the output, removed when the process ends normally.
class TScratch {
public:
  TScratch() {
    std::string Pattern =
        std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/ampliva-fuzz-XXXXXX";
    if (!::mkdtemp(Pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    Dir_ = Pattern;
    In = Dir_ + "/in.wav";
    Out = Dir_ + "/out.wav";
  }
  ~TScratch() {
    ::unlink(In.c_str());
    ::unlink(Out.c_str());
    ::rmdir(Dir_.c_str());
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;

  std::string In, Out;

private:
  std::string Dir_;
};

void WriteInput(const std::string& Path, const uint8_t* Data, std::size_t Size) {
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (Fd < 0) {
    std::perror("open");
    std::abort();
  }
  while (Size > 0) {
    const ssize_t W = ::write(Fd, Data, Size);
    if (W <= 0) {
      std::perror("write");
      std::abort();
    }
    Data += W;
    Size -= static_cast<std::size_t>(W);
  }
  ::close(Fd);
}

uint32_t Fnv1a(const uint8_t* Data, std::size_t Size) {
  uint32_t Hash = 2166136261u;
  for (std::size_t I = 0; I < Size; ++I)
    Hash = (Hash ^ Data[I]) * 16777619u;
  return Hash;
}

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
  static TScratch Scratch;
  WriteInput(Scratch.In, Data, Size);

  static const char* const Types[] = {"", "/t=f", "/t=2", "/t=3", "/t=4"};
  const uint32_t Hash = Fnv1a(Data, Size);
  const std::string Type = Types[Hash % 5];
  // With limit 1 a full-scale sample becomes exactly 1.0, which integer outputs refuse.
  const std::string Limit = (Hash / 5) % 2 ? "/l=1" : "/l=0.9";
  const std::vector<std::vector<std::string>> Modes{{"/b=5", Limit}, {"/a=-6", "/m=-1"}};
  for (const auto& Mode : Modes) {
    std::vector<std::string> Args{"ampcon", "/i=" + Scratch.In, "/o=" + Scratch.Out};
    Args.insert(Args.end(), Mode.begin(), Mode.end());
    Args.insert(Args.end(), {Type, "/y"});
    ampliva::RunAmpcon(Args);
    ::unlink(Scratch.Out.c_str());
  }
  return 0;
}
