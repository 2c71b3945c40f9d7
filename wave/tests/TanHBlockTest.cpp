// TanHBlock against TanH over every single that it evaluates itself, both signs: the proof that
// the fast path changes no result. Below 2^-32 TanHBlock calls TanH (zero excepted, which gives
// +0 in both), and from 16 on both give +-1.0 (R >= 1 - 2 / e^32 rounds to 1). The curve kernels
// (CurveBlock, with factors 1: CurveSample is then TanH) run the same evaluation, and their
// extremes are checked on the way.
#include "BlockKernels.h"
#include "WaveEngine.h"
#include "kernels/Kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using namespace ampliva;

TEST(TanHBlock, EqualsTanHForEverySingleFromTwoToTheMinus32To16) {
  const uint32_t First = std::bit_cast<uint32_t>(0x1p-32f), End = std::bit_cast<uint32_t>(16.0f);
  constexpr uint32_t Chunk = 1u << 16;
  std::atomic<uint32_t> Next{First};
  std::atomic<uint64_t> Mismatches{0}, CloneMismatches{0}, ExtremeMismatches{0}, Checked{0};
  // Every kernel this machine can run, the one TanHBlock picks among them.
  const std::vector<const kernels::TKernelSet*> Sets = kernels::RunnableKernelSets();
  const auto Work = [&] {
    std::vector<float> Args(Chunk), Results(Chunk), Other(Chunk);
    for (uint32_t Base; (Base = Next.fetch_add(Chunk)) < End;) {
      const uint32_t N = std::min(Chunk, End - Base);
      for (const uint32_t Sign : {0u, 0x80000000u}) {
        for (uint32_t I = 0; I < N; ++I)
          Args[I] = std::bit_cast<float>((Base + I) | Sign);
        TanHBlock(Args.data(), Results.data(), N);
        for (uint32_t I = 0; I < N; ++I)
          if (std::bit_cast<uint32_t>(Results[I]) != std::bit_cast<uint32_t>(TanH(Args[I])))
            ++Mismatches;
        // Every clone gives the same bits as the one picked here.
        float Min = 2147483648.0f, Max = -2147483648.0f;
        MeasureBlockExact(Results.data(), N, Min, Max);
        for (const kernels::TKernelSet* Set : Sets) {
          Set->TanHBlock(Args.data(), Other.data(), N, 1.0f, 1.0f);
          CloneMismatches += std::memcmp(Other.data(), Results.data(), N * sizeof(float)) != 0;
          float CurveMin = 2147483648.0f, CurveMax = -2147483648.0f;
          Set->CurveBlock(Args.data(), Other.data(), N, 1.0f, 1.0f, CurveMin, CurveMax);
          CloneMismatches += std::memcmp(Other.data(), Results.data(), N * sizeof(float)) != 0;
          ExtremeMismatches += CurveMin != Min || CurveMax != Max;
        }
        Checked += N;
      }
    }
  };
  std::vector<std::thread> Threads;
  for (unsigned T = 0; T < std::max(2u, std::thread::hardware_concurrency()); ++T)
    Threads.emplace_back(Work);
  for (std::thread& T : Threads)
    T.join();
  EXPECT_EQ(Checked, 2ull * (End - First));
  EXPECT_EQ(Mismatches, 0u);
  EXPECT_EQ(CloneMismatches, 0u);
  EXPECT_EQ(ExtremeMismatches, 0u);
}

TEST(TanHBlock, SaturatesAndRaisesLikeTanH) {
  std::vector<float> Args{16.0f, 1e30f, -3e38f, 0.0f, -0.0f, 1e-30f, -1e-45f};
  std::vector<float> Results(Args.size());
  TanHBlock(Args.data(), Results.data(), Args.size());
  for (std::size_t I = 0; I < Args.size(); ++I)
    EXPECT_EQ(std::bit_cast<uint32_t>(Results[I]), std::bit_cast<uint32_t>(TanH(Args[I])))
        << Args[I];
  for (float Bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
    std::vector<float> Block{0.5f, Bad, 0.25f};
    EXPECT_THROW(TanHBlock(Block.data(), Block.data(), Block.size()), EInvalidOp);
  }
}
