// The search's passes: the whole output of each candidate's factors measured, nothing written.
#include "passes/CandidatePass.h"

#include "passes/OutputTransform.h"

#include "SampleLayout.h"
#include "WaveErrors.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <thread>

namespace ampliva {

namespace {

// Frames read and treated at a time: the stored input, its floats and each candidate's output
// stay in the second-level cache.
constexpr uint32_t ChunkFrames = 8192;

// One worker's share: its candidates, each with its curve and its meter, fed chunk by chunk from
// one read of the input.
void MeasureShare(const TRunState& S, const std::vector<TFactors>& Factors,
                  const std::vector<std::size_t>& Share,
                  std::vector<std::unique_ptr<TLoudnessMeter>>& Meters,
                  const TMeterFactory& MakeMeter) {
  const TExtWaveFile& In = S.InWave;
  const unsigned Channels = FrameSamples(In);
  const TSampleLayout InLayout = TransferLayout(In);
  std::vector<TOutputTransform> Transforms;
  for (std::size_t I : Share) {
    Transforms.emplace_back(Factors[I].Boost, Factors[I].Limit, In, S.OutWave);
    Meters[I] = MakeMeter();
  }
  const std::size_t Samples = std::size_t{ChunkFrames} * Channels;
  std::vector<uint8_t> Stored(StoredBytes(In, ChunkFrames));
  std::vector<uint8_t> StoredOut;
  std::vector<float> Floats(Samples), Values(Samples);
  const bool NeedFloats = std::any_of(Transforms.begin(), Transforms.end(),
                                      [](const TOutputTransform& T) { return !T.ReadsStored(); });
  for (uint32_t Done = 0; Done < S.TotalFrames;) {
    const uint32_t Asked = std::min(ChunkFrames, S.TotalFrames - Done);
    const off_t Offset = S.DataStart + static_cast<off_t>(StoredBytes(In, Done));
    if (In.ReadStoredAt(Offset, Asked, Stored.data()) != Asked)
      throw EInOutError("Input file \"" + S.InPath + "\" ended early.");
    const std::size_t Count = std::size_t{Asked} * Channels;
    if (NeedFloats) {
      if (InLayout.IsFloat())
        std::memcpy(Floats.data(), Stored.data(), Count * sizeof(float));
      else
        InLayout.Decode(Stored.data(), Floats.data(), Count);
    }
    for (std::size_t K = 0; K < Transforms.size(); ++K)
      Meters[Share[K]]->Add(
          Transforms[K].Measure(Stored.data(), Floats.data(), Count, StoredOut, Values), Asked);
    Done += Asked;
  }
  for (std::size_t I : Share)
    Meters[I]->Close();
}

} // namespace

std::vector<std::unique_ptr<TLoudnessMeter>> MeasureCandidates(const TRunState& S,
                                                               const std::vector<TFactors>& Factors,
                                                               const TMeterFactory& MakeMeter) {
  std::vector<std::unique_ptr<TLoudnessMeter>> Meters(Factors.size());
  // The run's threads: a file of a folder run measures on its own worker alone, as the files share
  // the cores already.
  const unsigned Wanted = S.Threads > 0 ? S.Threads : UsableCores();
  const unsigned Workers =
      static_cast<unsigned>(std::min<std::size_t>(Factors.size(), std::max(1u, Wanted)));
  std::vector<std::vector<std::size_t>> Shares(Workers);
  for (std::size_t I = 0; I < Factors.size(); ++I)
    Shares[I % Workers].push_back(I);
  std::vector<std::exception_ptr> Failures(Workers);
  std::vector<std::thread> Threads;
  for (unsigned W = 1; W < Workers; ++W)
    Threads.emplace_back([&, W] {
      // The run's signals are the main thread's: its handler undoes the output and ends the run.
      // A fault of this thread's own instruction cannot be held back: it goes to the handler here.
      sigset_t All;
      ::sigfillset(&All);
      for (int Fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        ::sigdelset(&All, Fault);
      ::pthread_sigmask(SIG_BLOCK, &All, nullptr);
      try {
        MeasureShare(S, Factors, Shares[W], Meters, MakeMeter);
      } catch (...) {
        Failures[W] = std::current_exception();
      }
    });
  try {
    if (Workers > 0)
      MeasureShare(S, Factors, Shares[0], Meters, MakeMeter);
  } catch (...) {
    Failures[0] = std::current_exception();
  }
  for (std::thread& T : Threads)
    T.join();
  for (const std::exception_ptr& Failure : Failures)
    if (Failure)
      std::rethrow_exception(Failure);
  return Meters;
}

unsigned UsableCores() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  const int Cores = ::sched_getaffinity(0, sizeof Set, &Set) == 0 ? CPU_COUNT(&Set) : 1;
  return static_cast<unsigned>(std::clamp(Cores, 1, 8));
}

} // namespace ampliva
