// Every kernel set this machine can run against the scalar references of kernels/Kernels.h,
// bit for bit, at block lengths around the vector group sizes.
#include "BlockKernels.h"
#include "SampleLayout.h"
#include "kernels/Kernels.h"
#include "loudness/LoudnessInternal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ampliva;
using kernels::TKernelSet;

namespace {

const std::size_t Lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 100, 1001};

// Stored samples of the filled layout of B bytes: random words with the scale's ends among them.
std::vector<uint8_t> RandomStored(unsigned B, std::size_t Count, std::mt19937_64& Random) {
  std::vector<uint8_t> Stored;
  for (std::size_t I = 0; I < Count; ++I) {
    uint64_t Word = Random();
    if (Random() % 8 == 0)
      Word = Random() & 1 ? uint64_t{1} << (8 * B - 1) : (uint64_t{1} << (8 * B - 1)) - 1;
    for (unsigned K = 0; K < B; ++K)
      Stored.push_back(static_cast<uint8_t>(Word >> (8 * K)));
  }
  return Stored;
}

template <unsigned B> void ExpectStoredCodes(const TKernelSet& Set, std::mt19937_64& Random) {
  using Codes = TFilledCodes<B>;
  for (const std::size_t Count : Lengths) {
    const std::string Label = std::string(Set.Name) + " " + std::to_string(B) + " bytes, " +
                              std::to_string(Count) + " samples";
    // Room after the samples, marked, to catch a write beyond them.
    std::vector<uint8_t> Stored = RandomStored(B, Count, Random);
    std::vector<float> Values(Count + 1, -7.0f), Expected(Count);
    int32_t Lowest = INT32_MAX, Highest = INT32_MIN;
    for (std::size_t I = 0; I < Count; ++I) {
      const uint32_t Word = Codes::Load(Stored.data() + I * B);
      Expected[I] = Codes::Decode(Word);
      Lowest = std::min(Lowest, Codes::Code(Word));
      Highest = std::max(Highest, Codes::Code(Word));
    }
    Set.DecodeFilled[B - 1](Stored.data(), Values.data(), Count);
    for (std::size_t I = 0; I < Count; ++I)
      EXPECT_EQ(std::bit_cast<uint32_t>(Values[I]), std::bit_cast<uint32_t>(Expected[I])) << Label;
    EXPECT_EQ(Values[Count], -7.0f) << Label;
    if (Count != 0) {
      int32_t Low = 0, High = 0;
      Set.StoredExtremes[B - 1](Stored.data(), Count, Low, High);
      EXPECT_EQ(Low, Lowest) << Label;
      EXPECT_EQ(High, Highest) << Label;
    }
    // Encoding values in [-1, 1), the scale's ends included.
    for (std::size_t I = 0; I < Count; ++I)
      Values[I] = I % 5 == 0 ? -1.0f : std::uniform_real_distribution<float>(-1.0f, 1.0f)(Random);
    std::vector<uint8_t> Encoded(Count * B + 4, 0xEE), Reference(Count * B + 4, 0xEE);
    for (std::size_t I = 0; I < Count; ++I)
      Codes::Store(Reference.data() + I * B, Codes::EncodeInRange(Values[I]));
    Set.EncodeFilled[B - 1](Values.data(), Encoded.data(), Count);
    EXPECT_EQ(Encoded, Reference) << Label;
  }
}

template <unsigned B, unsigned OutB>
void ExpectMappedCodes(const TKernelSet& Set, std::mt19937_64& Random) {
  using Codes = TFilledCodes<B>;
  std::vector<uint32_t> Words(std::size_t{1} << (8 * B));
  for (uint32_t& W : Words) // stored words of OutB bytes, nothing above them
    W = static_cast<uint32_t>(Random()) >> (32 - 8 * OutB);
  for (const std::size_t Count : Lengths) {
    const std::vector<uint8_t> In = RandomStored(B, Count, Random);
    std::vector<uint8_t> Out(Count * OutB + 4, 0xEE), Reference(Count * OutB + 4, 0xEE);
    uint32_t Low = ~0u, High = 0, ExpectedLow = ~0u, ExpectedHigh = 0;
    for (std::size_t I = 0; I < Count; ++I) {
      const uint32_t Index = Codes::Index(Codes::Load(In.data() + I * B));
      ExpectedLow = std::min(ExpectedLow, Index);
      ExpectedHigh = std::max(ExpectedHigh, Index);
      std::memcpy(Reference.data() + I * OutB, &Words[Index], OutB);
    }
    Set.MapCodes[B - 1][OutB - 1](In.data(), Out.data(), Count, Words.data(), Low, High);
    const std::string Label = std::string(Set.Name) + " " + std::to_string(B) + " to " +
                              std::to_string(OutB) + " bytes, " + std::to_string(Count);
    EXPECT_EQ(Out, Reference) << Label;
    EXPECT_EQ(Low, ExpectedLow) << Label;
    EXPECT_EQ(High, ExpectedHigh) << Label;
  }
}

TEST(KernelSets, StoredCodesEqualTheirRules) {
  for (const TKernelSet* Set : kernels::RunnableKernelSets()) {
    std::mt19937_64 Random(14);
    ExpectStoredCodes<1>(*Set, Random);
    ExpectStoredCodes<2>(*Set, Random);
    ExpectStoredCodes<3>(*Set, Random);
    ExpectStoredCodes<4>(*Set, Random);
    ExpectMappedCodes<1, 1>(*Set, Random);
    ExpectMappedCodes<1, 4>(*Set, Random);
    ExpectMappedCodes<2, 2>(*Set, Random);
    ExpectMappedCodes<2, 3>(*Set, Random);
    ExpectMappedCodes<2, 4>(*Set, Random);
  }
}

TEST(KernelSets, FloatTestsEqualTheirReferences) {
  const float Inf = std::numeric_limits<float>::infinity();
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  for (const TKernelSet* Set : kernels::RunnableKernelSets()) {
    std::mt19937_64 Random(41);
    for (const std::size_t Count : Lengths) {
      for (const float Odd : {0.5f, 1.0f, -1.0f, -1.5f, 3e38f, Inf, NaN}) {
        std::vector<float> Values(Count);
        for (float& X : Values)
          X = std::uniform_real_distribution<float>(-1.0f, 1.0f)(Random);
        if (Count != 0)
          Values[Random() % Count] = Odd;
        const std::string Label =
            std::string(Set->Name) + " " + std::to_string(Count) + " with " + std::to_string(Odd);
        bool Inside = true;
        for (const float X : Values)
          Inside &= X >= -1.0f && X < 1.0f;
        EXPECT_EQ(Set->AllInUnitRange(Values.data(), Count), Inside) << Label;
        float Min = 2147483648.0f, Max = -2147483648.0f, ExactMin = Min, ExactMax = Max;
        std::string Raised, ExactRaised;
        try {
          Set->BlockExtremes(Values.data(), Count, Min, Max);
        } catch (const Exception& E) {
          Raised = E.Message();
        }
        try {
          MeasureBlockExact(Values.data(), Count, ExactMin, ExactMax);
        } catch (const Exception& E) {
          ExactRaised = E.Message();
        }
        EXPECT_EQ(Raised, ExactRaised) << Label;
        if (ExactRaised.empty()) {
          EXPECT_EQ(Min, ExactMin) << Label;
          EXPECT_EQ(Max, ExactMax) << Label;
        }
      }
    }
  }
}

// The curve with its extremes against CurveSample and MeasureBlockExact, in place and into another
// block: ordinary samples around samples that the scalar path decides (zeros, below 2^-32, beyond
// the clamp, products that overflow, infinities and NaN), at every position of the vector groups.
TEST(KernelSets, CurveBlockEqualsTheExactCurve) {
  const float Inf = std::numeric_limits<float>::infinity();
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  for (const TKernelSet* Set : kernels::RunnableKernelSets()) {
    std::mt19937_64 Random(19);
    for (const std::size_t Count : Lengths) {
      for (const float Odd : {0.5f, -0.0f, 1e-12f, -3e-39f, -2.5f, 3e38f, Inf, -Inf, NaN}) {
        std::vector<float> Args(Count);
        for (float& X : Args)
          X = std::uniform_real_distribution<float>(-1.0f, 1.0f)(Random);
        if (Count != 0)
          Args[Random() % Count] = Odd;
        const std::string Label =
            std::string(Set->Name) + " " + std::to_string(Count) + " with " + std::to_string(Odd);
        std::vector<float> Expected(Count);
        std::string ExactRaised;
        float ExactMin = 2147483648.0f, ExactMax = -2147483648.0f;
        try {
          for (std::size_t I = 0; I < Count; ++I)
            Expected[I] = CurveSample(Args[I], 5.0f, 0.9f);
          MeasureBlockExact(Expected.data(), Count, ExactMin, ExactMax);
        } catch (const Exception& E) {
          ExactRaised = E.Message();
        }
        for (const bool InPlace : {false, true}) {
          std::vector<float> Results = Args, Other(Count, -7.0f);
          float* Out = InPlace ? Results.data() : Other.data();
          float Min = 2147483648.0f, Max = -2147483648.0f;
          std::string Raised;
          try {
            Set->CurveBlock(Results.data(), Out, Count, 5.0f, 0.9f, Min, Max);
          } catch (const Exception& E) {
            Raised = E.Message();
          }
          EXPECT_EQ(Raised, ExactRaised) << Label;
          if (!ExactRaised.empty())
            continue;
          for (std::size_t I = 0; I < Count; ++I)
            EXPECT_EQ(std::bit_cast<uint32_t>(Out[I]), std::bit_cast<uint32_t>(Expected[I]))
                << Label << " at " << I;
          EXPECT_EQ(Min, ExactMin) << Label;
          EXPECT_EQ(Max, ExactMax) << Label;
        }
      }
    }
  }
}

TEST(KernelSets, CodeTableEqualsTheLookUp) {
  // 12 significant bits: the decoded codes, values off their grid between them.
  const TSampleLayout Layout = *TSampleLayout::Integer(16, 12);
  std::vector<float> Inputs(Layout.Codes()), Outputs(Layout.Codes());
  for (std::size_t I = 0; I < Inputs.size(); ++I) {
    Inputs[I] = Layout.Decode(Layout.WordOfCode(static_cast<int32_t>(I) - 2048));
    Outputs[I] = static_cast<float>(I) + 0.25f;
  }
  const kernels::TCodeTable Table{Inputs.data(), Outputs.data(), Inputs.size(), 2048.0f};
  for (const TKernelSet* Set : kernels::RunnableKernelSets()) {
    std::mt19937_64 Random(12);
    for (const std::size_t Count : Lengths) {
      std::vector<float> Samples(Count), Expected(Count);
      for (std::size_t I = 0; I < Count; ++I) {
        const std::size_t Code = Random() % Inputs.size();
        const bool Off = Random() % 3 == 0;
        Samples[I] = Off ? std::nextafter(Inputs[Code], 2.0f) : Inputs[Code];
        Expected[I] = Off ? -Samples[I] : Outputs[Code];
      }
      Set->ApplyCodeTable(
          Samples.data(), Count, Table, [](const void*, float* X) { *X = -*X; }, nullptr);
      EXPECT_EQ(Samples, Expected) << Set->Name << " " << Count;
    }
  }
}

// The loudness meter's loops. Samples of every size around the ones the loops decide on: zeros of
// both signs, NaN and infinities among ordinary ones.
std::vector<float> MeterSamples(std::size_t Count, std::mt19937_64& Random) {
  std::vector<float> X(Count);
  for (float& V : X)
    V = std::uniform_real_distribution<float>(-1.0f, 1.0f)(Random);
  const float Odd[] = {0.0f,
                       -0.0f,
                       1e-30f,
                       3e38f,
                       -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()};
  for (std::size_t I = 0; I < Count / 50; ++I)
    X[Random() % Count] = Odd[Random() % std::size(Odd)];
  return X;
}

TEST(KernelSets, MeterSplitAndPeakLoopsEqualTheirRules) {
  const detail::TPeakFilters Filters(44100, true);
  const float Gains[3] = {Filters.Gains[0], Filters.Gains[1], Filters.Gains[2]};
  for (const TKernelSet* Set : kernels::RunnableKernelSets()) {
    std::mt19937_64 Random(28);
    for (const std::size_t Blocks : {1, 2, 15, 16, 17, 33, 70}) {
      const std::string Label = std::string(Set->Name) + " " + std::to_string(Blocks) + " blocks";
      // Room before and after the blocks for the loops' reach.
      const std::vector<float> X = MeterSamples(16 * Blocks + 64, Random);
      const float* At = X.data() + 32;
      std::vector<float> Near(Blocks), Curve(Blocks), ExactNear(Blocks), ExactCurve(Blocks);
      const float Largest = Set->PeakBounds(At, Blocks, Near.data(), Curve.data());
      EXPECT_EQ(Largest, detail::PeakBoundsExact(At, Blocks, ExactNear.data(), ExactCurve.data()))
          << Label;
      EXPECT_EQ(Near, ExactNear) << Label;
      EXPECT_EQ(Curve, ExactCurve) << Label;
      if (Blocks < 3)
        continue;
      for (const float Threshold : {0.0f, 1.0f, 2.0f, 1e30f}) {
        std::vector<uint32_t> Found(Blocks), Expected(Blocks);
        Found.resize(Set->PeakCandidates(Near.data(), Curve.data(), Blocks - 2, Gains, Threshold,
                                         Found.data()));
        Expected.resize(detail::PeakCandidatesExact(Near.data(), Curve.data(), Blocks - 2, Gains,
                                                    Threshold, Expected.data()));
        EXPECT_EQ(Found, Expected) << Label << ", threshold " << Threshold;
      }
      for (const int Rows : {1, 3, 6, 7, 8, 15, 18}) {
        float Peaks[kernels::MaxPeakRows] = {0.5f}, Exact[kernels::MaxPeakRows] = {0.5f};
        Set->InterpolatedPeaks(At, 16 * (Blocks - 1), Filters.Coeffs.data(), Rows, Peaks);
        detail::InterpolatedPeaksExact(At, 16 * (Blocks - 1), Filters.Coeffs.data(), Rows, Exact);
        for (int R = 0; R < Rows; ++R)
          EXPECT_EQ(Peaks[R], Exact[R]) << Label << ", row " << R << " of " << Rows;
      }
    }
    for (const unsigned Channels : {1u, 2u, 3u, 6u})
      for (const std::size_t Frames : Lengths) {
        const std::vector<float> In = MeterSamples(Frames * Channels + 1, Random);
        std::vector<std::vector<float>> Out(Channels, std::vector<float>(Frames + 1, -7.0f)),
            Exact = Out;
        std::vector<float*> To, ExactTo;
        for (unsigned C = 0; C < Channels; ++C) {
          To.push_back(Out[C].data());
          ExactTo.push_back(Exact[C].data());
        }
        Set->SplitChannels(In.data(), Frames, Channels, To.data());
        detail::SplitChannelsExact(In.data(), Frames, Channels, ExactTo.data());
        for (unsigned C = 0; C < Channels; ++C)
          for (std::size_t I = 0; I <= Frames; ++I) // the mark after the frames stays
            EXPECT_EQ(std::bit_cast<uint32_t>(Out[C][I]), std::bit_cast<uint32_t>(Exact[C][I]))
                << Set->Name << " " << Channels << " channels, " << Frames << " frames at " << I;
      }
  }
}

// The K-weighting's lanes against one lane at a time: each part's sum within a few units in the
// last place of its squares (the fused multiply-adds), for every number of lanes a set groups
// and every start within the parts.
TEST(KernelSets, KWeightLanesEqualTheirRule) {
  const detail::TKWeighting W = detail::TKWeighting::ForRate(8000);
  const double Filter[8] = {W.Shelf.B0, W.Shelf.B1,    W.Shelf.B2,    W.Shelf.A1,
                            W.Shelf.A2, W.HighPass.B1, W.HighPass.A1, W.HighPass.A2};
  const uint32_t Parts[10] = {80, 81, 79, 80, 7, 80, 80, 1, 80, 152};
  for (const TKernelSet* Set : kernels::RunnableKernelSets()) {
    std::mt19937_64 Random(1770);
    for (const std::size_t Lanes : {1, 2, 3, 4, 5, 8, 9, 16, 17})
      for (const std::size_t Count : {1, 3, 10, 23})
        for (const std::size_t WarmUp : {0, 5, 800}) {
          std::size_t Stride = 0;
          for (std::size_t P = 0; P < Count; ++P)
            Stride += Parts[P % 10];
          std::vector<float> X(WarmUp + Lanes * Stride + 8);
          for (float& V : X)
            V = std::uniform_real_distribution<float>(-1.0f, 1.0f)(Random);
          std::vector<double> Sums(Lanes * Count, -1.0), Exact(Lanes * Count);
          Set->KWeightLanes(X.data() + WarmUp, Stride, Lanes, WarmUp, Parts, Count, Filter,
                            Sums.data());
          detail::KWeightLanesExact(X.data() + WarmUp, Stride, Lanes, WarmUp, Parts, Count, Filter,
                                    Exact.data());
          for (std::size_t I = 0; I < Sums.size(); ++I)
            EXPECT_NEAR(Sums[I], Exact[I], 1e-12 * (1 + Exact[I]))
                << Set->Name << " " << Lanes << " lanes, " << Count << " parts, warm-up " << WarmUp
                << ", sum " << I;
        }
  }
}

} // namespace
