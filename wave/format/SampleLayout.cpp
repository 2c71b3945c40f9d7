// The classification of a sample layout from the format fields, and the conversion rules of
// SampleLayout.h with their block forms.
#include "SampleLayout.h"

#include "WaveEngine.h"
#include "kernels/Kernels.h"

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

namespace ampliva {

std::optional<TSampleLayout> TSampleLayout::Integer(unsigned ContainerBits, unsigned ValidBits) {
  if (ContainerBits < 8 || ContainerBits > 32 || ContainerBits % 8 != 0 || ValidBits < 8 ||
      ValidBits > ContainerBits)
    return std::nullopt;
  return TSampleLayout(false, ContainerBits / 8, ValidBits);
}

TSampleLayout TSampleLayout::FilledInteger(unsigned Bytes) {
  return TSampleLayout(false, Bytes, 8 * Bytes);
}

TSampleLayout TSampleLayout::Float() {
  return TSampleLayout(true, 4, 32);
}

namespace {

enum class TRefusal { None, NoChannels, WideSample, Integer, Float, Codec };

// How the tag says the samples are coded.
enum class TCoding { Integer, Float, Extensible, Other };

struct TClassified {
  TCoding Coding;
  TRefusal Refusal;
  std::optional<TSampleLayout> Layout; // the transfers' layout, none where they refuse
  std::optional<TSampleLayout> Word;   // the integer layout of the two bit counts alone
};

// The sub-formats of the extensible tag that are read where it is (ReadsExtensible): its GUID
// ends as every registered format's does, after the format's tag in the first two bytes.
constexpr uint8_t SubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// How the samples are coded: the tag's coding, or for a readable extensible chunk its sub-format's.
TCoding SampleCoding(const TExtWaveFile& W, TCoding Tag) {
  if (Tag != TCoding::Extensible || !W.ReadsExtensible ||
      std::memcmp(W.SubFormat + 2, SubFormatTail, sizeof SubFormatTail) != 0)
    return Tag;
  const unsigned SubTag = W.SubFormat[0] | W.SubFormat[1] << 8;
  return SubTag == WAVE_FORMAT_PCM          ? TCoding::Integer
         : SubTag == WAVE_FORMAT_IEEE_FLOAT ? TCoding::Float
                                            : Tag;
}

// The one classification of the format fields; TransferLayout raises its refusals in order.
TClassified Classify(const TExtWaveFile& W) {
  const TCoding Tag = W.wFormatTag == WAVE_FORMAT_PCM          ? TCoding::Integer
                      : W.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? TCoding::Float
                      : W.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? TCoding::Extensible
                                                               : TCoding::Other;
  const TCoding Coding = SampleCoding(W, Tag);
  const auto Word = TSampleLayout::Integer(W.wBitsPerSample, W.wValidBitsPerSample);
  if (W.nChannels == 0)
    return {Coding, TRefusal::NoChannels, std::nullopt, Word};
  const unsigned B = W.nBlockAlign / W.nChannels;
  if (B > 255)
    return {Coding, TRefusal::WideSample, std::nullopt, Word};
  const bool WholeFrame = W.nBlockAlign == W.nChannels * B;
  if (Coding == TCoding::Integer) {
    if (!Word || Word->Bytes() != B || !WholeFrame)
      return {Coding, TRefusal::Integer, std::nullopt, Word};
    return {Coding, TRefusal::None, Word, Word};
  }
  if (Coding == TCoding::Float) {
    if (B != 4 || !WholeFrame)
      return {Coding, TRefusal::Float, std::nullopt, Word};
    return {Coding, TRefusal::None, TSampleLayout::Float(), Word};
  }
  return {Coding, TRefusal::Codec, std::nullopt, Word};
}

} // namespace

TSampleLayout TransferLayout(const TExtWaveFile& W) {
  const TClassified C = Classify(W);
  switch (C.Refusal) {
  case TRefusal::None:
    return *C.Layout;
  case TRefusal::NoChannels:
    throw EDivByZero();
  case TRefusal::WideSample:
    throw ERangeCheck();
  case TRefusal::Integer:
    throw EWaveError("Unsupported integer format.");
  case TRefusal::Float:
    throw EWaveError("Unsupported float format.");
  case TRefusal::Codec:
    break;
  }
  throw EWaveError("Unsupported codec.");
}

std::optional<TSampleLayout> LayoutOf(const TExtWaveFile& W) {
  return Classify(W).Layout;
}

std::optional<bool> AnnouncedAsFloat(const TExtWaveFile& W) {
  switch (Classify(W).Coding) {
  case TCoding::Integer:
    if (W.wBitsPerSample < 8 || W.wBitsPerSample > 32)
      throw EWaveError(
          "Unsupported integer sample resolution: " + std::to_string(W.wBitsPerSample) + " bpS");
    return false;
  case TCoding::Float:
    if (W.wBitsPerSample != 32)
      throw EWaveError("Unsupported float sample resolution: " + std::to_string(W.wBitsPerSample) +
                       " bpS");
    return true;
  case TCoding::Extensible:
  case TCoding::Other:
    break;
  }
  return std::nullopt;
}

TSampleLayout WordLayout(const TExtWaveFile& W) {
  const std::optional<TSampleLayout> Word = Classify(W).Word;
  if (!Word)
    throw EWaveError("Unsupported integer format.");
  return *Word;
}

uint16_t StoredBitsField(const TExtWaveFile& W) {
  return W.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? W.wBitsPerSample : W.wValidBitsPerSample;
}

void SetSubFormat(TExtWaveFile& W, const TSampleLayout& Layout) {
  W.SubFormat[0] = Layout.IsFloat() ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
  W.SubFormat[1] = 0;
  std::memcpy(W.SubFormat + 2, SubFormatTail, sizeof SubFormatTail);
}

float TSampleLayout::Decode(uint32_t Word) const {
  const unsigned Shift = 32 - 8 * Bytes_;
  const int32_t X = static_cast<int32_t>((Word ^ (Offset() ? 0x80u : 0u)) << Shift);
  // Bits below the significant ones may be set in a container that is not filled.
  int32_t Sum;
  if (Valid_ < 32 && __builtin_add_overflow(X, int32_t{1} << (31 - Valid_), &Sum))
    throw EIntOverflow();
  return DecodeJustified(X, Valid_);
}

uint32_t TSampleLayout::Encode(float Value) const {
  if (std::isnan(Value) || std::isinf(Value))
    throw EInvalidOp();
  const double T = static_cast<double>(Value) * 2147483648.0; // exact
  if (T >= 0x1p63 || T < -0x1p63)
    throw EInvalidOp();
  int32_t U;
  if (Value == 1.0f)
    U = 0x7FFFFFFF; // the largest code of any number of significant bits, after the shifts
  else if (Value > 1.0f || Value < -1.0f)
    throw ERangeCheck();
  else
    U = static_cast<int32_t>(static_cast<int64_t>(T)); // toward zero
  return EncodeTruncated(U, Valid_, Bytes_, Offset());
}

namespace {

// Calls Run with the bytes per sample (1 to 4) as a compile-time constant.
template <typename TRun> void WithSampleBytes(unsigned B, TRun&& Run) {
  switch (B) {
  case 1:
    return Run(std::integral_constant<unsigned, 1>{});
  case 2:
    return Run(std::integral_constant<unsigned, 2>{});
  case 3:
    return Run(std::integral_constant<unsigned, 3>{});
  default:
    return Run(std::integral_constant<unsigned, 4>{});
  }
}

} // namespace

void TSampleLayout::Decode(const uint8_t* Stored, float* Values, std::size_t Count) const {
  WithSampleBytes(Bytes_, [&](auto B) {
    if (Filled()) {
      // No bits below the significant ones: the sum cannot overflow.
      kernels::Kernels().DecodeFilled[B - 1](Stored, Values, Count);
      return;
    }
    for (std::size_t I = 0; I < Count; ++I)
      Values[I] = Decode(TFilledCodes<B>::Load(Stored + I * B));
  });
}

// Every value in [-1, 1), the common case, takes the plain shifts in a loop the vectoriser takes;
// a block with any other value (+1.0, values out of range, NaN) goes sample by sample through
// the rule, which codes +1.0 and raises for the rest at the same sample.
void TSampleLayout::Encode(const float* Values, uint8_t* Stored, std::size_t Count) const {
  WithSampleBytes(Bytes_, [&](auto B) {
    using Codes = TFilledCodes<B>;
    if (!kernels::Kernels().AllInUnitRange(Values, Count)) {
      for (std::size_t I = 0; I < Count; ++I)
        Codes::Store(Stored + I * B, Encode(Values[I]));
      return;
    }
    if (Filled()) {
      kernels::Kernels().EncodeFilled[B - 1](Values, Stored, Count);
      return;
    }
    const unsigned Right = 32 - Valid_, Left = 8 * B - Valid_;
    const uint32_t Flip = Codes::Flip;
    for (std::size_t I = 0; I < Count; ++I) {
      const auto T = static_cast<uint32_t>(static_cast<int32_t>(Values[I] * 2147483648.0f));
      Codes::Store(Stored + I * B, ((T >> Right) << Left) ^ Flip);
    }
  });
}

} // namespace ampliva
