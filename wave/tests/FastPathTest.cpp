// The fast per-sample paths against the exact evaluation, bit for bit, failures included.
#include "BlockKernels.h"
#include "WaveErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace ampliva;

namespace {

// Factor pairs: the usage example, l = 1 (outputs reach +-1.0), the manual extremes, the
// automatic worked example and edge cases, and automatic factors for very quiet inputs.
const std::pair<float, float> Factors[] = {
    {5.0f, 0.9f},          {1.0f, 1.0f},        {10.0f, 1.0f},      {10.0f, 0.5f},
    {1.0f, 0.5f},          {0.25668108f, 1.0f}, {8.1169691f, 1.0f}, {6.3625073f, 0.89125091f},
    {2.6e7f, 0.70794576f}, {3.0e30f, 0.7f},
};

// What the exact path gives for one sample: its result, or the message it raises.
struct Outcome {
  std::optional<uint32_t> Bits;
  std::string Error;
  bool operator==(const Outcome&) const = default;
};

Outcome Exact(float X, float Boost, float Limit) {
  try {
    return {std::bit_cast<uint32_t>(CurveSample(X, Boost, Limit)), {}};
  } catch (const Exception& E) {
    return {std::nullopt, E.Message()};
  }
}

// Applies the fast curve to Inputs in blocks and compares every sample; a sample that raises
// in the exact path must make the fast path raise the same for a block that holds it.
void ExpectSameCurve(const TExtWaveFile& Format, const std::vector<float>& Inputs, float Boost,
                     float Limit, const std::string& Label) {
  const TLimiterCurve Curve(Boost, Limit, Format);
  std::vector<Outcome> Expected(Inputs.size());
  std::vector<std::size_t> Raising;
  for (std::size_t I = 0; I < Inputs.size(); ++I) {
    Expected[I] = Exact(Inputs[I], Boost, Limit);
    if (!Expected[I].Bits)
      Raising.push_back(I);
  }
  // Everything that does not raise, in one large block.
  std::vector<float> Block;
  std::vector<std::size_t> Where;
  for (std::size_t I = 0; I < Inputs.size(); ++I)
    if (Expected[I].Bits) {
      Block.push_back(Inputs[I]);
      Where.push_back(I);
    }
  Curve.Apply(Block.data(), Block.size());
  std::size_t Mismatches = 0;
  for (std::size_t K = 0; K < Block.size(); ++K) {
    const uint32_t Got = std::bit_cast<uint32_t>(Block[K]);
    if (Got != *Expected[Where[K]].Bits && Mismatches++ < 5)
      ADD_FAILURE() << Label << ": x = " << std::hexfloat << Inputs[Where[K]] << " exact "
                    << std::bit_cast<float>(*Expected[Where[K]].Bits) << " fast " << Block[K];
  }
  EXPECT_EQ(Mismatches, 0u) << Label;
  // Each raising sample behind a few good ones: the same message.
  for (std::size_t I : Raising) {
    std::vector<float> Small{0.25f, -0.5f, Inputs[I], 0.75f};
    std::string Got = "no failure";
    try {
      Curve.Apply(Small.data(), Small.size());
    } catch (const Exception& E) {
      Got = E.Message();
    }
    EXPECT_EQ(Got, Expected[I].Error) << Label << ": x = " << std::hexfloat << Inputs[I];
  }
}

using Format = std::unique_ptr<TExtWaveFile>;
using Bytes = std::vector<uint8_t>;

Format IntegerFormat(uint16_t Container, uint16_t Valid) {
  auto W = std::make_unique<TExtWaveFile>();
  W->wFormatTag = WAVE_FORMAT_PCM;
  W->nChannels = 1;
  W->nBlockAlign = static_cast<uint16_t>(Container / 8);
  W->wBitsPerSample = Container;
  W->wValidBitsPerSample = Valid;
  return W;
}

// A random finite single of any sign and exponent.
float AnyFinite(std::mt19937_64& Random) {
  uint32_t Bits = static_cast<uint32_t>(Random());
  if ((Bits & 0x7F800000u) == 0x7F800000u)
    Bits ^= 0x00800000u;
  return std::bit_cast<float>(Bits);
}

Format FloatFormat() {
  auto W = std::make_unique<TExtWaveFile>();
  W->wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  W->nChannels = 1;
  W->nBlockAlign = 4;
  W->wBitsPerSample = W->wValidBitsPerSample = 32;
  return W;
}

// Every code of a format decoded, in code order; for 8-bit containers the stored byte.
std::vector<float> AllCodes(const TExtWaveFile& W) {
  std::vector<float> Out;
  const uint32_t Codes = 1u << W.wValidBitsPerSample;
  for (uint32_t I = 0; I < Codes; ++I) {
    const uint32_t Word =
        W.wBitsPerSample == 8 ? I : I << (W.wBitsPerSample - W.wValidBitsPerSample);
    Out.push_back(W.DecodeSample(Word));
  }
  return Out;
}

TEST(FastPath, EveryEightAndSixteenBitCode) {
  for (const auto& [Boost, Limit] : Factors) {
    for (const auto& [Container, Valid] :
         {std::pair<uint16_t, uint16_t>{8, 8}, {16, 16}, {24, 12}}) {
      const Format F = IntegerFormat(Container, Valid);
      ExpectSameCurve(*F, AllCodes(*F), Boost, Limit,
                      std::to_string(Valid) + "-bit b=" + std::to_string(Boost) +
                          " l=" + std::to_string(Limit));
    }
  }
}

// Stored codes mapped straight to output words: every code of 8- and 16-bit input to every integer
// output, the words those of the exact curve, and the block extremes those of the curve's values.
TEST(FastPath, StoredCodesMapToTheWordsOfTheExactCurve) {
  for (const auto& [Boost, Limit] : Factors) {
    for (const uint16_t InBits : {8, 16}) {
      const Format In = IntegerFormat(InBits, InBits);
      const std::vector<float> Values = AllCodes(*In);
      // Values[I] is the word I decoded: for 16 bits the extremes lie inside the block.
      std::vector<uint8_t> Stored;
      for (uint32_t I = 0; I < Values.size(); ++I) {
        Stored.push_back(static_cast<uint8_t>(I));
        if (InBits == 16)
          Stored.push_back(static_cast<uint8_t>(I >> 8));
      }
      for (const uint16_t OutBits : {uint16_t{8}, uint16_t{16}, uint16_t{24}, uint16_t{32}}) {
        if (OutBits == 8 && InBits != 8)
          continue; // an 8-bit output only ever keeps an 8-bit input's type
        const std::string Label = std::to_string(InBits) + " to " + std::to_string(OutBits) +
                                  " b=" + std::to_string(Boost) + " l=" + std::to_string(Limit);
        const Format Out = IntegerFormat(OutBits, OutBits);
        TLimiterCurve Curve(Boost, Limit, *In);
        ASSERT_TRUE(Curve.MapCodes(*In, *Out)) << Label;
        const unsigned OutBytes = OutBits / 8u;
        std::vector<uint8_t> Words(Values.size() * OutBytes + 1, 0xEE);
        float Min = 2147483648.0f, Max = -2147483648.0f;
        ASSERT_TRUE(Curve.ApplyStored(Stored.data(), Words.data(), Values.size(), Min, Max));
        std::size_t Mismatches = 0;
        float ExactMin = 2147483648.0f, ExactMax = -2147483648.0f;
        for (std::size_t I = 0; I < Values.size(); ++I) {
          const float Exact = CurveSample(Values[I], Boost, Limit);
          ExactMin = std::min(ExactMin, Exact);
          ExactMax = std::max(ExactMax, Exact);
          uint32_t Got = 0;
          std::memcpy(&Got, Words.data() + I * OutBytes, OutBytes);
          const uint32_t Mask = OutBytes == 4 ? ~0u : (1u << (8 * OutBytes)) - 1;
          Mismatches += Got != (Out->EncodeSample(Exact) & Mask);
        }
        EXPECT_EQ(Mismatches, 0u) << Label;
        EXPECT_EQ(Words.back(), 0xEE) << Label << ": written beyond the block";
        // The same words as the output's reader decodes them, in one load a sample.
        std::vector<float> Stored2(Values.size());
        ASSERT_TRUE(Curve.StoredValues(Stored.data(), Stored2.data(), Values.size())) << Label;
        std::size_t Undecoded = 0;
        for (std::size_t I = 0; I < Values.size(); ++I) {
          uint32_t Got = 0;
          std::memcpy(&Got, Words.data() + I * OutBytes, OutBytes);
          Undecoded += std::bit_cast<uint32_t>(Stored2[I]) !=
                       std::bit_cast<uint32_t>(Out->DecodeSample(Got));
        }
        EXPECT_EQ(Undecoded, 0u) << Label;
        EXPECT_EQ(Min, ExactMin) << Label;
        EXPECT_EQ(Max, ExactMax) << Label;
      }
      // The analysis pass's extremes of stored codes: those of the decoded values.
      for (const std::size_t Skip : {std::size_t{0}, std::size_t{5}}) {
        float Min = 2147483648.0f, Max = -2147483648.0f;
        StoredExtremes(*LayoutOf(*In), Stored.data() + (InBits / 8) * Skip,
                       Values.size() - 2 * Skip, Min, Max);
        float ExactMin = 2147483648.0f, ExactMax = -2147483648.0f;
        MeasureBlockExact(Values.data() + Skip, Values.size() - 2 * Skip, ExactMin, ExactMax);
        EXPECT_EQ(Min, ExactMin) << InBits << " skip " << Skip;
        EXPECT_EQ(Max, ExactMax) << InBits << " skip " << Skip;
      }
    }
  }
  // The analysis pass's extremes of 24- and 32-bit codes, the scale's ends among random codes,
  // in blocks of every length up to 40 (the last 24-bit sample is loaded on its own).
  std::mt19937_64 Random(24);
  for (const uint16_t Bits : {uint16_t{24}, uint16_t{32}}) {
    const Format In = IntegerFormat(Bits, Bits);
    const unsigned B = Bits / 8u;
    for (std::size_t Count = 1; Count <= 40; ++Count) {
      std::vector<uint8_t> Stored;
      std::vector<float> Values;
      for (std::size_t I = 0; I < Count; ++I) {
        uint32_t Word = static_cast<uint32_t>(Random()) >> (32 - Bits);
        if (Random() % 8 == 0)
          Word = Random() & 1 ? 1u << (Bits - 1) : (1u << (Bits - 1)) - 1; // the scale's ends
        for (unsigned K = 0; K < B; ++K)
          Stored.push_back(static_cast<uint8_t>(Word >> (8 * K)));
        Values.push_back(In->DecodeSample(Word));
      }
      float Min = 2147483648.0f, Max = -2147483648.0f;
      StoredExtremes(*LayoutOf(*In), Stored.data(), Count, Min, Max);
      float ExactMin = 2147483648.0f, ExactMax = -2147483648.0f;
      MeasureBlockExact(Values.data(), Count, ExactMin, ExactMax);
      EXPECT_EQ(Min, ExactMin) << Bits << " bits, " << Count << " samples";
      EXPECT_EQ(Max, ExactMax) << Bits << " bits, " << Count << " samples";
    }
  }
  // Float output, and input whose significant bits do not fill the container: no map.
  const Format Sixteen = IntegerFormat(16, 16), TwelveIn16 = IntegerFormat(16, 12);
  EXPECT_FALSE(TLimiterCurve(5.0f, 0.9f, *Sixteen).MapCodes(*Sixteen, *FloatFormat()));
  EXPECT_FALSE(TLimiterCurve(5.0f, 0.9f, *TwelveIn16).MapCodes(*TwelveIn16, *Sixteen));
}

// The boost pass's blocks, in every pair of forms (stored bytes or floats in and out), longer
// than one chunk of the cache-sized steps: the bytes of the exact path sample by sample (decode,
// CurveSample, encode) and the extremes of its values.
struct TBlockCase {
  const char* Name;
  Format In, Out;
};

// The stored bytes of Values in the layout of W (floats as they are); the encoding's failure at
// its first sample in Failed.
Bytes StoredOf(const TExtWaveFile& W, const std::vector<float>& Values, std::string* Failed) {
  const TSampleLayout Layout = *LayoutOf(W);
  Bytes Out;
  for (const float X : Values) {
    uint32_t Word;
    if (Layout.IsFloat()) {
      Word = std::bit_cast<uint32_t>(X);
    } else {
      try {
        Word = Layout.Encode(X);
      } catch (const Exception& E) {
        if (Failed->empty())
          *Failed = E.Message();
        Word = 0;
      }
    }
    for (unsigned K = 0; K < Layout.Bytes(); ++K)
      Out.push_back(static_cast<uint8_t>(Word >> (8 * K)));
  }
  return Out;
}

void ExpectSameBlock(const TBlockCase& Case, float Boost, float Limit,
                     const std::vector<float>& Inputs) {
  const std::string Label = std::string(Case.Name) + " l=" + std::to_string(Limit);
  const TLimiterCurve Curve(Boost, Limit, *Case.In, *Case.Out);
  // The block in its input form: stored bytes, or the floats ReadBlocks gives.
  std::string Unused;
  const Bytes StoredIn = StoredOf(*Case.In, Inputs, &Unused);
  std::vector<float> Values(Inputs.size());
  for (std::size_t I = 0; I < Inputs.size(); ++I) {
    uint32_t Word = 0;
    std::memcpy(&Word, StoredIn.data() + I * LayoutOf(*Case.In)->Bytes(),
                LayoutOf(*Case.In)->Bytes());
    Values[I] =
        LayoutOf(*Case.In)->IsFloat() ? std::bit_cast<float>(Word) : Case.In->DecodeSample(Word);
  }
  std::vector<float> Exact(Values.size());
  for (std::size_t I = 0; I < Values.size(); ++I)
    Exact[I] = CurveSample(Values[I], Boost, Limit);
  float ExactMin = 2147483648.0f, ExactMax = -2147483648.0f;
  MeasureBlockExact(Exact.data(), Exact.size(), ExactMin, ExactMax);
  std::string ExactFailure;
  const Bytes Expected = StoredOf(*Case.Out, Exact, &ExactFailure);

  std::vector<float> Floats = Values; // the float block of either side
  Bytes StoredOut(Expected.size(), 0xEE);
  const void* In = Curve.ReadsStored() ? static_cast<const void*>(StoredIn.data()) : Floats.data();
  void* Out = Curve.WritesStored() ? static_cast<void*>(StoredOut.data()) : Floats.data();
  float Min = 2147483648.0f, Max = -2147483648.0f;
  const std::exception_ptr Failure = Curve.ApplyBlock(In, Out, Values.size(), Min, Max);
  EXPECT_EQ(Min, ExactMin) << Label;
  EXPECT_EQ(Max, ExactMax) << Label;
  std::string Failed;
  try {
    if (Failure)
      std::rethrow_exception(Failure);
  } catch (const Exception& E) {
    Failed = E.Message();
  }
  EXPECT_EQ(Failed, ExactFailure) << Label;
  const Bytes Got = Curve.WritesStored()
                        ? StoredOut
                        : Bytes(reinterpret_cast<const uint8_t*>(Floats.data()),
                                reinterpret_cast<const uint8_t*>(Floats.data() + Floats.size()));
  if (ExactFailure.empty()) {
    EXPECT_TRUE(Got == Expected) << Label;
  } else {
    // Up to the first value without a code the bytes are there; the rest is the pass's to drop.
    std::size_t First = 0;
    while (std::abs(Exact[First]) < 1.0f || Exact[First] == 1.0f)
      ++First;
    const auto Prefix = static_cast<std::ptrdiff_t>(First * LayoutOf(*Case.Out)->Bytes());
    EXPECT_TRUE(std::equal(Got.begin(), Got.begin() + Prefix, Expected.begin())) << Label;
  }
}

TEST(FastPath, BlocksInEveryFormEqualTheExactPath) {
  const TBlockCase Cases[] = {
      {"24 to 24 bits", IntegerFormat(24, 24), IntegerFormat(24, 24)},
      {"24 bits to float", IntegerFormat(24, 24), FloatFormat()},
      {"32 to 16 bits", IntegerFormat(32, 32), IntegerFormat(16, 16)},
      {"float to 24 bits", FloatFormat(), IntegerFormat(24, 24)},
      {"float to float", FloatFormat(), FloatFormat()},
      {"16 bits to float (table)", IntegerFormat(16, 16), FloatFormat()},
      {"20 of 24 bits, decoded at the read", IntegerFormat(24, 20), IntegerFormat(24, 20)},
      {"16 to 16 bits (mapped)", IntegerFormat(16, 16), IntegerFormat(16, 16)},
  };
  std::mt19937_64 Random(5000);
  std::vector<float> Inputs(5000); // beyond two chunks of 2048
  for (float& X : Inputs)
    X = std::uniform_real_distribution<float>(-1.0f, 1.0f)(Random);
  Inputs[3] = -1.0f;
  Inputs[4100] = 0.0f;
  for (const TBlockCase& Case : Cases) {
    ExpectSameBlock(Case, 5.0f, 0.9f, Inputs);
    ExpectSameBlock(Case, 0.25f, 1.0f, Inputs);
  }
  // Values beyond the codes in the middle of the block (a limit above 1, a gain of loudness mode):
  // the failure of the first one is returned, the extremes cover the whole block. Mapped codes
  // take the map only where the block has no code without a word.
  std::vector<float> Quiet(5000, 0.01f);
  ExpectSameBlock(Cases[7], 5.0f, 1.5f, Quiet);
  Quiet[2500] = 0.9f;
  Quiet[4000] = -0.9f;
  ExpectSameBlock(Cases[0], 5.0f, 1.5f, Quiet);
  ExpectSameBlock(Cases[3], 5.0f, 1.5f, Quiet);
  ExpectSameBlock(Cases[7], 5.0f, 1.5f, Quiet);
  EXPECT_TRUE(TLimiterCurve(5.0f, 1.5f, *Cases[7].In, *Cases[7].Out).MapsCodes());
  // The curve's own failure raises at once, as CurveSample does.
  std::vector<float> Infinite(3000, 0.5f);
  Infinite[2100] = std::numeric_limits<float>::infinity();
  const TLimiterCurve Curve(5.0f, 0.9f, *FloatFormat(), *IntegerFormat(24, 24));
  Bytes Out(3 * Infinite.size());
  float Min = 0, Max = 0;
  EXPECT_THROW(Curve.ApplyBlock(Infinite.data(), Out.data(), Infinite.size(), Min, Max), EOverflow);
}

TEST(FastPath, SixteenBitContainerWithLowBitsOffTheGrid) {
  // 12 significant bits in 16: words with low bits set decode off the tabulated grid.
  const Format F = IntegerFormat(16, 12);
  std::vector<float> Inputs;
  for (uint32_t Word = 0; Word < 65536; Word += 7)
    if (Word < 0x7FF0) // the topmost words overflow the decoder
      Inputs.push_back(F->DecodeSample(Word));
  ExpectSameCurve(*F, Inputs, 5.0f, 0.9f, "12-in-16 off grid");
}

TEST(FastPath, RandomTwentyFourAndThirtyTwoBitCodes) {
  std::mt19937_64 Random(2026);
  for (const uint16_t Bits : {24, 32}) {
    const Format F = IntegerFormat(Bits, Bits);
    for (const auto& [Boost, Limit] : Factors) {
      std::vector<float> Inputs(400000);
      for (float& X : Inputs) {
        const uint32_t Word = static_cast<uint32_t>(Random()) >> (32 - Bits);
        // Half the codes small: quiet passages are where the cancellation of the formula bites.
        X = F->DecodeSample(Random() & 1 ? Word : Word >> (Random() % Bits));
      }
      ExpectSameCurve(*F, Inputs, Boost, Limit,
                      std::to_string(Bits) + "-bit b=" + std::to_string(Boost));
    }
  }
}

TEST(FastPath, RandomAndSpecialFloats) {
  std::mt19937_64 Random(1965);
  const float Min = std::numeric_limits<float>::min(), Inf = std::numeric_limits<float>::infinity();
  std::vector<float> Special{
      0.0f,     -0.0f,   1.0f,     -1.0f,   1e-20f, -1e-20f,
      1e-25f,   1e-38f,  1e-45f,   -1e-45f, Min,    0x1p-32f,
      0x1p-33f, 3.0e38f, -3.0e38f, Inf,     -Inf,   std::numeric_limits<float>::quiet_NaN(),
      1.5f,     -7.25f};
  // Thousands of singles on both sides of where the curve saturates and of 10.
  for (float Edge : {9.0109f, 10.0f, 0.25f})
    for (int K = -3000; K <= 3000; ++K)
      Special.push_back(std::bit_cast<float>(std::bit_cast<uint32_t>(Edge) + K));
  for (const auto& [Boost, Limit] : Factors) {
    std::vector<float> Inputs = Special;
    for (float& X : Special)
      Inputs.push_back(X / Boost); // the saturation point as a sample
    for (int I = 0; I < 300000; ++I) {
      // Any sign, exponents from the denormals up to 2^8, any mantissa.
      const uint32_t Exponent = static_cast<uint32_t>(Random() % 136);
      const uint32_t Bits = static_cast<uint32_t>(Random() & 0x807FFFFFu) | (Exponent << 23);
      Inputs.push_back(std::bit_cast<float>(Bits));
      Inputs.push_back(std::uniform_real_distribution<float>(-1.0f, 1.0f)(Random));
    }
    ExpectSameCurve(*FloatFormat(), Inputs, Boost, Limit, "float b=" + std::to_string(Boost));
  }
}

TEST(FastPath, TanHBlockOverEveryExponent) {
  std::mt19937_64 Random(7);
  std::vector<float> Args(1 << 20);
  for (float& X : Args)
    X = AnyFinite(Random);
  std::vector<float> Results(Args.size());
  TanHBlock(Args.data(), Results.data(), Args.size());
  std::size_t Mismatches = 0;
  for (std::size_t I = 0; I < Args.size(); ++I)
    if (std::bit_cast<uint32_t>(Results[I]) != std::bit_cast<uint32_t>(TanH(Args[I])))
      ++Mismatches;
  EXPECT_EQ(Mismatches, 0u);
}

TEST(FastPath, BlockExtremesAgreeOnEveryLevel) {
  std::mt19937_64 Random(11);
  for (int Round = 0; Round < 2000; ++Round) {
    std::vector<float> Block(1 + Random() % 300);
    for (float& X : Block) {
      switch (Random() % 4) {
      case 0:
        X = (Random() & 1) ? 0.0f : -0.0f; // zero extremes of either sign
        break;
      case 1:
        X = std::uniform_real_distribution<float>(-1, 1)(Random);
        break;
      default:
        X = AnyFinite(Random);
      }
    }
    float ExactMin = 2147483648.0f, ExactMax = -2147483648.0f;
    float FastMin = ExactMin, FastMax = ExactMax;
    MeasureBlockExact(Block.data(), Block.size(), ExactMin, ExactMax);
    MeasureBlock(Block.data(), Block.size(), FastMin, FastMax);
    // The extremes are equal as values (a zero may differ in sign) and give the same half-range.
    ASSERT_EQ(FastMin, ExactMin);
    ASSERT_EQ(FastMax, ExactMax);
    const auto Half = [](float Max, float Min) {
      return AmpToDB(static_cast<float>((static_cast<long double>(Max) - Min) / 2));
    };
    ASSERT_EQ(std::bit_cast<uint32_t>(Half(FastMax, FastMin)),
              std::bit_cast<uint32_t>(Half(ExactMax, ExactMin)));
  }
  std::vector<float> WithNaN(50, 0.5f);
  WithNaN[37] = std::numeric_limits<float>::quiet_NaN();
  float Lo = 1, Hi = -1;
  EXPECT_THROW(MeasureBlock(WithNaN.data(), WithNaN.size(), Lo, Hi), EInvalidOp);
}

} // namespace
