// Sample block conversion: the format test, ReadFrames, WriteFrames, DecodeSample and
// EncodeSample.
//
// Conversion rules (b = wBitsPerSample, the container bits; v = wValidBitsPerSample, the
// significant bits; B = nBlockAlign div nChannels, the bytes per sample; scale 2^31):
//
//   Integer sample word W: a sample's B stored bytes in its low end, file order (little-endian),
//   zero above them.
//
//   Decode (stored word -> float):
//     1. b = 8: the stored byte is unsigned with 128 for zero: invert bit 7 of W.
//     2. X = W shifted left by 32 - b, taken as signed 32-bit: the container's top bit is the sign.
//     3. result = (X + 2^(31 - v)) / 2^31, rounded once to float (to nearest, ties to even).
//        v < 32: the sum in signed 32-bit with an overflow check ("Integer overflow"; reachable
//                only at the top of the scale when bits below the significant bits are set; they
//                are not masked out).
//        v = 32: the sum X + 1/2 exactly (33 significant bits, exact in double).
//     So a code c of v bits decodes to (c + 1/2) / 2^(v - 1), symmetric about zero.
//
//   Encode (float x -> stored word):
//     0. NaN, +-infinity, or x x 2^31 outside the signed 64-bit range: "Invalid floating point
//        operation". Then x = +1.0 exactly gives the largest code of the v significant bits
//        (so that a run at full scale with l = 1 ends normally); any other x >= +1.0 or
//        x < -1.0: "Range check error".
//     1. T = x x 2^31 (exact), truncated toward zero; for -1 <= x < 1, -2^31 <= T <= 2^31 - 1.
//     2. T as unsigned 32-bit, shifted right by 32 - v (zeros in), then left by b - v: the top v
//        bits of T left-justified in the container, the bits below them zero.
//     3. b = 8: invert bit 7 (stored byte unsigned, 128 for zero).
//     The low B bytes of the word are stored. For x >= 0 the code is floor(x x 2^(v - 1)).
//
//   Float files (tag 3, B = 4): IEEE 754 single precision little-endian, moved unchanged straight
//   between the file and the caller's block (x86-64 is little-endian); NaN, infinities and values
//   beyond +-1.0 pass through.
#include "CheckedMath.h"
#include "PackedSamplesAvx2.h"
#include "WaveEngine.h"
#include "WaveInternal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace ampliva {

static_assert(std::endian::native == std::endian::little,
              "float blocks move unchanged between a little-endian file and memory");
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

namespace {

// The shifts and constants of one integer format, fixed before a block is converted.
struct TIntCodec {
  unsigned DecShift; // 32 - b
  int32_t Half;      // 2^(31 - v), for v < 32
  bool Exact32;      // v = 32
  unsigned EncRight; // 32 - v
  unsigned EncLeft;  // b - v
  uint32_t Flip;     // 0x80 for an 8-bit container, else 0
};

// The integer formats that have a conversion: container b of 8, 16, 24 or 32 bits and
// 8 <= v <= b significant bits. Anything else has no defined shifts.
bool IntFormatUsable(uint16_t Bits, uint16_t Valid) {
  return Bits >= 8 && Bits <= 32 && Bits % 8 == 0 && Valid >= 8 && Valid <= Bits;
}

TIntCodec MakeCodec(uint16_t Bits, uint16_t Valid) {
  TIntCodec C;
  C.DecShift = 32u - Bits;
  C.Exact32 = Valid == 32;
  C.Half = C.Exact32 ? 0 : static_cast<int32_t>(1u << (31u - Valid));
  C.EncRight = 32u - Valid;
  C.EncLeft = static_cast<unsigned>(Bits - Valid);
  C.Flip = Bits == 8 ? 0x80u : 0u;
  return C;
}

TIntCodec CheckedCodec(uint16_t Bits, uint16_t Valid) {
  if (!IntFormatUsable(Bits, Valid))
    throw EWaveError("Unsupported integer format.");
  return MakeCodec(Bits, Valid);
}

inline float Decode(uint32_t W, const TIntCodec& C) {
  W ^= C.Flip;
  int32_t X = static_cast<int32_t>(W << C.DecShift);
  if (!C.Exact32) {
    int32_t Sum;
    if (__builtin_add_overflow(X, C.Half, &Sum))
      throw EIntOverflow();
    // Sum -> float is the one rounding; the scaling by 2^-31 is exact.
    return static_cast<float>(Sum) * 0x1p-31f;
  }
  // X + 1/2 and the scaling are exact in double; the conversion to float is the one rounding.
  return static_cast<float>((static_cast<double>(X) + 0.5) * 0x1p-31);
}

inline uint32_t Encode(float Value, const TIntCodec& C) {
  if (!std::isfinite(Value))
    throw EInvalidOp();
  double T = static_cast<double>(Value) * 2147483648.0; // exact
  if (T >= 0x1p63 || T < -0x1p63)
    throw EInvalidOp();
  uint32_t U;
  if (Value == 1.0f)
    U = 0x7FFFFFFFu; // the largest code of any number of significant bits, after the shifts
  else if (Value > 1.0f || Value < -1.0f)
    throw ERangeCheck();
  else
    U = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int64_t>(T))); // toward zero
  return ((U >> C.EncRight) << C.EncLeft) ^ C.Flip;
}

template <unsigned B> inline uint32_t LoadWord(const uint8_t* P) {
  uint32_t W = P[0];
  if constexpr (B > 1)
    W |= static_cast<uint32_t>(P[1]) << 8;
  if constexpr (B > 2)
    W |= static_cast<uint32_t>(P[2]) << 16;
  if constexpr (B > 3)
    W |= static_cast<uint32_t>(P[3]) << 24;
  return W;
}

template <unsigned B> inline void StoreWord(uint8_t* P, uint32_t W) {
  P[0] = static_cast<uint8_t>(W);
  if constexpr (B > 1)
    P[1] = static_cast<uint8_t>(W >> 8);
  if constexpr (B > 2)
    P[2] = static_cast<uint8_t>(W >> 16);
  if constexpr (B > 3)
    P[3] = static_cast<uint8_t>(W >> 24);
}

// When the significant bits fill the container, X has no bits below them and the sum can never
// overflow: the same arithmetic without the check, in a loop the vectoriser takes.
template <unsigned B> void DecodeFilled(const uint8_t* Src, float* Dst, std::size_t Count) {
  constexpr unsigned Shift = 32 - 8 * B;
  constexpr int32_t Half = int32_t{1} << (31 - 8 * B);
  constexpr uint32_t Flip = B == 1 ? 0x80u : 0u;
  std::size_t I = 0;
  if constexpr (B == 2 || B == 3)
    if (__builtin_cpu_supports("avx2"))
      I = detail::DecodeFilledAvx2(B, Src, Dst, Count);
  if constexpr (B == 3) {
    // Four bytes at a time, the fourth shifted out: all but the last sample, whose fourth byte
    // may lie beyond the block.
    for (; I + 1 < Count; ++I) {
      uint32_t Word;
      std::memcpy(&Word, Src + I * 3, 4);
      Dst[I] = static_cast<float>(static_cast<int32_t>(Word << 8) + Half) * 0x1p-31f;
    }
  }
  for (; I < Count; ++I) {
    const int32_t X = static_cast<int32_t>((LoadWord<B>(Src + I * B) ^ Flip) << Shift);
    Dst[I] = static_cast<float>(X + Half) * 0x1p-31f;
  }
}

template <unsigned B>
void DecodeRun(const uint8_t* Src, float* Dst, std::size_t Count, const TIntCodec& C) {
  if constexpr (B < 4) {
    if (C.Half == int32_t{1} << (31 - 8 * B)) { // v = b
      DecodeFilled<B>(Src, Dst, Count);
      return;
    }
  }
  for (std::size_t I = 0; I < Count; ++I, Src += B)
    Dst[I] = Decode(LoadWord<B>(Src), C);
}

// Whether every value lies in [-1, 1) (NaN does not), eight lanes at a time.
__attribute__((target_clones("avx2", "default"))) bool AllInUnitRange(const float* Values,
                                                                      std::size_t Count) {
  constexpr std::size_t Lanes = 8;
  using VFloat = float __attribute__((vector_size(4 * Lanes)));
  using VInt = int32_t __attribute__((vector_size(4 * Lanes)));
  VInt Inside = VInt{} - 1;
  std::size_t I = 0;
  for (; I + Lanes <= Count; I += Lanes) {
    VFloat X;
    std::memcpy(&X, Values + I, sizeof X);
    Inside &= (X >= -1.0f) & (X < 1.0f);
  }
  bool All = true;
  for (std::size_t L = 0; L < Lanes; ++L)
    All &= Inside[L] != 0;
  for (; I < Count; ++I)
    All &= Values[I] >= -1.0f && Values[I] < 1.0f;
  return All;
}

// Every value in [-1, 1), the common case, takes the plain shifts in a loop the vectoriser
// takes; a block with any other value (+1.0, values out of range, NaN) goes sample by sample
// through Encode, which codes +1.0 and raises for the rest at the same sample.
template <unsigned B>
void EncodeRun(const float* Src, uint8_t* Dst, std::size_t Count, const TIntCodec& C) {
  if (!AllInUnitRange(Src, Count)) {
    for (std::size_t I = 0; I < Count; ++I, Dst += B)
      StoreWord<B>(Dst, Encode(Src[I], C));
    return;
  }
  const unsigned Right = C.EncRight, Left = C.EncLeft;
  const uint32_t Flip = C.Flip;
  // x * 2^31 is exact and lies in [-2^31, 2^31): the conversion truncates toward zero.
  const auto Word = [&](std::size_t I) {
    const auto T = static_cast<uint32_t>(static_cast<int32_t>(Src[I] * 2147483648.0f));
    return ((T >> Right) << Left) ^ Flip;
  };
  std::size_t I = 0;
  if constexpr (B == 2 || B == 3)
    if (Right == 32 - 8 * B && Left == 0 && __builtin_cpu_supports("avx2")) // v = b
      I = detail::EncodeFilledAvx2(B, Src, Dst, Count);
  if constexpr (B == 3) {
    // Four bytes at a time, the next sample overwriting the fourth: all but the last sample.
    for (; I + 1 < Count; ++I) {
      const uint32_t W = Word(I);
      std::memcpy(Dst + I * 3, &W, 4);
    }
  }
  for (; I < Count; ++I)
    StoreWord<B>(Dst + I * B, Word(I));
}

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

enum class TKind { Integer, Float };

struct TBlockFormat {
  TKind Kind;
  unsigned B;
};

} // namespace

// Format test, at the start of every ReadFrames and WriteFrames call, in this order:
//   nChannels 0: "Division by zero"; B = nBlockAlign div nChannels above 255 (held in 8 bits):
//   "Range check error"; then by tag: 1 with B above 4: "Unsupported integer format."; 3 with B
//   other than 4: "Unsupported float format."; any other tag (0xFFFE included): "Unsupported
//   codec.". Then the decided refusals (a frame that is not nChannels x B bytes, a container that
//   is not 8 x B bits, fewer than 8 or more than b significant bits): tag 1 with B = 0,
//   wBitsPerSample != 8 x B, wValidBitsPerSample < 8 or > wBitsPerSample, or
//   nBlockAlign != nChannels x B: "Unsupported integer format."; tag 3 with
//   nBlockAlign != nChannels x 4: "Unsupported float format.".
static TBlockFormat TestFormat(const TExtWaveFile& W) {
  unsigned B = CheckedDiv<unsigned>(W.nBlockAlign, W.nChannels);
  if (B > 255)
    throw ERangeCheck();
  if (W.wFormatTag == WAVE_FORMAT_PCM) {
    if (B > 4 || B == 0 || W.wBitsPerSample != 8 * B || W.wValidBitsPerSample < 8 ||
        W.wValidBitsPerSample > W.wBitsPerSample || W.nBlockAlign != W.nChannels * B)
      throw EWaveError("Unsupported integer format.");
    return {TKind::Integer, B};
  }
  if (W.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    if (B != 4 || W.nBlockAlign != W.nChannels * 4u)
      throw EWaveError("Unsupported float format.");
    return {TKind::Float, B};
  }
  throw EWaveError("Unsupported codec.");
}

// S = nBlockAlign x N bytes: beyond the signed 32-bit range it is "Integer overflow".
static std::size_t BlockBytes(uint16_t BlockAlign, uint32_t Frames) {
  int64_t S = static_cast<int64_t>(BlockAlign) * Frames;
  if (S > std::numeric_limits<int32_t>::max())
    throw EIntOverflow();
  return static_cast<std::size_t>(S);
}

// Grows the scratch block when a transfer needs more than it holds; it is kept between calls so
// that the steady state allocates nothing.
static uint8_t* Scratch(std::vector<uint8_t>& Buffer, std::size_t Bytes) {
  if (Buffer.size() < Bytes) {
    try {
      Buffer.resize(Bytes);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    } catch (const std::length_error&) {
      throw EOutOfMemory();
    }
  }
  return Buffer.data();
}

uint32_t TExtWaveFile::ReadFrames(float* Block, uint32_t Frames) {
  TBlockFormat Format = TestFormat(*this);
  std::size_t S = BlockBytes(nBlockAlign, Frames);
  if (S == 0)
    return 0; // N = 0 reads nothing
  if (Format.Kind == TKind::Float) {
    std::size_t R =
        detail::ReadOrRaise(FileHandle, Block, S, "File I/O error reading float wave data block.");
    return static_cast<uint32_t>(R / nBlockAlign);
  }
  // Integer: one read of the whole block into the scratch block, then F whole frames converted;
  // the bytes of a partial frame at the end are dropped (the position stays after them).
  uint8_t* Buffer = Scratch(ConvBuffer, S);
  std::size_t R =
      detail::ReadOrRaise(FileHandle, Buffer, S, "File I/O error reading integer wave data block.");
  std::size_t F = R / nBlockAlign;
  if (F == 0)
    return 0;
  if (nChannels > 255) // channels of a frame are counted in 8 bits: fails at the first frame
    throw ERangeCheck();
  TIntCodec C = MakeCodec(wBitsPerSample, wValidBitsPerSample);
  std::size_t Count = F * nChannels;
  WithSampleBytes(Format.B, [&](auto B) { DecodeRun<B>(Buffer, Block, Count, C); });
  return static_cast<uint32_t>(F);
}

uint32_t TExtWaveFile::WriteFrames(const float* Block, uint32_t Frames) {
  TBlockFormat Format = TestFormat(*this);
  std::size_t S = BlockBytes(nBlockAlign, Frames);
  if (S == 0)
    return 0;
  if (Format.Kind == TKind::Float) {
    detail::WriteOrRaise(FileHandle, Block, S, "File I/O error writing float wave data block.");
    return Frames;
  }
  if (nChannels > 255) // channels of a frame are counted in 8 bits: fails at the first frame
    throw ERangeCheck();
  uint8_t* Buffer = Scratch(ConvBuffer, S);
  TIntCodec C = MakeCodec(wBitsPerSample, wValidBitsPerSample);
  std::size_t Count = static_cast<std::size_t>(Frames) * nChannels;
  WithSampleBytes(Format.B, [&](auto B) { EncodeRun<B>(Block, Buffer, Count, C); });
  detail::WriteOrRaise(FileHandle, Buffer, S, "File I/O error writing integer wave data block.");
  return Frames;
}

// The whole frames that Arrived bytes give each of Count blocks of Sizes[i] bytes, in order.
static void CountFrames(std::size_t Arrived, const std::vector<std::size_t>& Sizes,
                        uint16_t BlockAlign, uint32_t* Frames) {
  for (std::size_t I = 0; I < Sizes.size(); ++I) {
    const std::size_t Got = std::min(Arrived, Sizes[I]);
    Arrived -= Got;
    Frames[I] = static_cast<uint32_t>(Got / BlockAlign);
  }
}

static const char* ReadMessage(TKind Kind) {
  return Kind == TKind::Float ? "File I/O error reading float wave data block."
                              : "File I/O error reading integer wave data block.";
}

void TExtWaveFile::ReadBlocks(float* const* Blocks, uint32_t* Frames, std::size_t Count) {
  if (Count == 0)
    return;
  const TBlockFormat Format = TestFormat(*this);
  if (Format.Kind == TKind::Integer) {
    const uint8_t* Buffer = ReadStoredBlocks(Frames, Count);
    const TIntCodec C = MakeCodec(wBitsPerSample, wValidBitsPerSample);
    for (std::size_t I = 0; I < Count && Frames[I] != 0; ++I) {
      const std::size_t Samples = static_cast<std::size_t>(Frames[I]) * nChannels;
      WithSampleBytes(Format.B, [&](auto B) { DecodeRun<B>(Buffer, Blocks[I], Samples, C); });
      Buffer += static_cast<std::size_t>(Frames[I]) * nBlockAlign;
    }
    return;
  }
  // Floats are stored as they are: straight into the blocks.
  std::vector<std::size_t> Sizes(Count);
  std::vector<iovec> Pieces(Count);
  for (std::size_t I = 0; I < Count; ++I) {
    Sizes[I] = BlockBytes(nBlockAlign, Frames[I]);
    Pieces[I] = {Blocks[I], Sizes[I]};
  }
  CountFrames(detail::ReadOrRaise(FileHandle, Pieces.data(), Count, ReadMessage(Format.Kind)),
              Sizes, nBlockAlign, Frames);
}

const uint8_t* TExtWaveFile::ReadStoredBlocks(uint32_t* Frames, std::size_t Count) {
  if (Count == 0)
    return ConvBuffer.data();
  const TBlockFormat Format = TestFormat(*this);
  std::vector<std::size_t> Sizes(Count);
  std::size_t Total = 0;
  for (std::size_t I = 0; I < Count; ++I)
    Total += Sizes[I] = BlockBytes(nBlockAlign, Frames[I]);
  uint8_t* Buffer = Scratch(ConvBuffer, Total);
  CountFrames(detail::ReadOrRaise(FileHandle, Buffer, Total, ReadMessage(Format.Kind)), Sizes,
              nBlockAlign, Frames);
  // Integer frames are counted in 8 bits of channels: a block with a frame fails.
  if (Format.Kind == TKind::Integer && Frames[0] != 0 && nChannels > 255)
    throw ERangeCheck();
  return Buffer;
}

void TExtWaveFile::WriteBlocks(const float* const* Blocks, const uint32_t* Frames,
                               std::size_t Count) {
  if (Count == 0)
    return;
  const TBlockFormat Format = TestFormat(*this);
  std::vector<iovec> Pieces;
  Pieces.reserve(Count);
  if (Format.Kind == TKind::Float) {
    for (std::size_t I = 0; I < Count; ++I)
      Pieces.push_back({const_cast<float*>(Blocks[I]), BlockBytes(nBlockAlign, Frames[I])});
    detail::WriteOrRaise(FileHandle, Pieces.data(), Pieces.size(),
                         "File I/O error writing float wave data block.");
    return;
  }
  constexpr const char* Message = "File I/O error writing integer wave data block.";
  std::size_t Total = 0;
  for (std::size_t I = 0; I < Count; ++I) {
    const std::size_t S = BlockBytes(nBlockAlign, Frames[I]);
    if (S != 0 && nChannels > 255) // as WriteFrames: fails at the first frame
      throw ERangeCheck();
    Total += S;
  }
  uint8_t* Buffer = Scratch(ConvBuffer, Total);
  const TIntCodec C = MakeCodec(wBitsPerSample, wValidBitsPerSample);
  std::size_t Offset = 0;
  try {
    for (std::size_t I = 0; I < Count; ++I) {
      const std::size_t S = static_cast<std::size_t>(nBlockAlign) * Frames[I];
      const std::size_t Samples = static_cast<std::size_t>(Frames[I]) * nChannels;
      WithSampleBytes(Format.B,
                      [&](auto B) { EncodeRun<B>(Blocks[I], Buffer + Offset, Samples, C); });
      Offset += S;
    }
  } catch (...) {
    detail::WriteOrRaise(FileHandle, Buffer, Offset, Message); // the blocks before this one
    throw;
  }
  detail::WriteOrRaise(FileHandle, Buffer, Offset, Message);
}

void TExtWaveFile::WriteStoredBlocks(const uint8_t* Stored, const uint32_t* Frames,
                                     std::size_t Count) {
  if (Count == 0)
    return;
  const TBlockFormat Format = TestFormat(*this);
  std::size_t Total = 0;
  for (std::size_t I = 0; I < Count; ++I) {
    const std::size_t S = BlockBytes(nBlockAlign, Frames[I]);
    if (S != 0 && Format.Kind == TKind::Integer && nChannels > 255) // as WriteFrames
      throw ERangeCheck();
    Total += S;
  }
  detail::WriteOrRaise(FileHandle, Stored, Total,
                       Format.Kind == TKind::Float
                           ? "File I/O error writing float wave data block."
                           : "File I/O error writing integer wave data block.");
}

// One sample word with this object's wBitsPerSample and wValidBitsPerSample (the rules at the top
// of this file). A bit layout without defined shifts (container not 8, 16, 24 or 32 bits, or
// significant bits outside 8..container) raises "Unsupported integer format.".
float TExtWaveFile::DecodeSample(uint32_t Word) const {
  return Decode(Word, CheckedCodec(wBitsPerSample, wValidBitsPerSample));
}

uint32_t TExtWaveFile::EncodeSample(float Value) const {
  return Encode(Value, CheckedCodec(wBitsPerSample, wValidBitsPerSample));
}

} // namespace ampliva
