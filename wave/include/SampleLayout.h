// How one sample is stored, classified once from the format fields: every transfer, stored-code
// table, vector conversion and curve table works from a TSampleLayout, and the rules that turn a
// stored word into a float and back are written here, once.
//
// Integer samples: a sample's container bytes (1 to 4) form the word W in file order
// (little-endian), zero above them. The significant bits v (8 to the container's 8 x B bits)
// stand at the top of the container; bits below them are not masked out when decoding. An 8-bit
// container is stored unsigned with 128 for zero (offset), larger ones in two's complement.
// Scale 2^31: a code c of v bits decodes to (c + 1/2) / 2^(v - 1), symmetric about zero.
//
// Float samples: 32-bit IEEE singles, moved unchanged.
//
// Several of these rules look odd (the half step, truncation toward zero, +1.0 taking the
// largest code) and are kept on purpose: docs/compatibility.md says why.
#pragma once

#include "WaveErrors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace ampliva {

class TExtWaveFile;

class TSampleLayout {
public:
  // An integer layout with a conversion: a container of 8, 16, 24 or 32 bits holding 8 to
  // ContainerBits significant bits; none for any other pair.
  static std::optional<TSampleLayout> Integer(unsigned ContainerBits, unsigned ValidBits);
  // An integer layout whose significant bits fill Bytes (1 to 4) bytes.
  static TSampleLayout FilledInteger(unsigned Bytes);
  static TSampleLayout Float();

  bool IsFloat() const { return Float_; }
  unsigned Bytes() const { return Bytes_; }
  unsigned ValidBits() const { return Valid_; }
  // Stored unsigned with 128 for zero: the 8-bit container.
  bool Offset() const { return !Float_ && Bytes_ == 1; }
  // The significant bits fill the container: every stored word is a code, and the order of the
  // codes is that of their values.
  bool Filled() const { return Valid_ == 8 * Bytes_; }
  // Integer and filled: the stored words are the codes themselves, so a block's extreme codes
  // give its extreme values, and a table indexed by code can stand for the conversion.
  bool StoresCodes() const { return !Float_ && Filled(); }
  bool operator==(const TSampleLayout&) const = default;

  // Decode (integer layouts): X = (W with an offset container's bit 7 inverted) shifted left by
  // 32 - 8B, taken as signed; the value is (X + 2^(31 - v)) / 2^31 rounded once to float. For
  // v < 32 the sum is formed in signed 32 bits and raises "Integer overflow" where it leaves
  // them (only at the top of the scale, when bits below the significant bits are set); for
  // v = 32 it is formed exactly.
  float Decode(uint32_t Word) const;
  // Encode (integer layouts): NaN, infinities and values whose x x 2^31 leaves the signed 64-bit
  // range raise "Invalid floating point operation"; +1.0 gives the largest code (a run at full
  // scale with limit 1 ends normally); any other value outside [-1, 1) raises "Range check
  // error". Otherwise T = x x 2^31 (exact) truncated toward zero keeps its top v bits,
  // left-justified in the container, the bits below zero, an offset container's bit 7 inverted.
  // For x >= 0 the code is floor(x x 2^(v - 1)).
  uint32_t Encode(float Value) const;
  // The stored word of code c, -2^(v - 1) <= c < 2^(v - 1): left-justified, the bits below zero.
  uint32_t WordOfCode(int32_t Code) const {
    const uint32_t Mask = Bytes_ == 4 ? ~0u : (1u << (8 * Bytes_)) - 1;
    return ((static_cast<uint32_t>(Code) << (8 * Bytes_ - Valid_)) & Mask) ^
           (Offset() ? 0x80u : 0u);
  }
  // Codes counted from the lowest: code c has the index c + 2^(v - 1).
  uint64_t Codes() const { return uint64_t{1} << Valid_; }

  // Count samples at a time, each exactly as by the rules above, raising at the same sample:
  // stored bytes (B a sample, back to back) to floats, and floats to stored bytes.
  void Decode(const uint8_t* Stored, float* Values, std::size_t Count) const;
  void Encode(const float* Values, uint8_t* Stored, std::size_t Count) const;

private:
  TSampleLayout(bool IsFloat, unsigned Bytes, unsigned Valid)
      : Float_(IsFloat), Bytes_(Bytes), Valid_(Valid) {}
  bool Float_;
  unsigned Bytes_;
  unsigned Valid_;
};

// The layout of W's samples as every transfer takes it, or the refusal, in this order:
// nChannels 0: "Division by zero"; B = nBlockAlign div nChannels above 255 (held in 8 bits):
// "Range check error"; tag 1 with no integer layout of B bytes (B of 0 or above 4, a container
// other than 8 x B bits, significant bits outside 8..container) or a frame that is not
// nChannels x B bytes: "Unsupported integer format."; tag 3 with a frame that is not
// nChannels x 4 bytes: "Unsupported float format."; any other tag: "Unsupported codec.". The
// extensible tag is read as its sub-format (PCM as tag 1, IEEE float as tag 3) where W reads it
// (ReadsExtensible: loudness mode, the report, folder runs), and refused as any other tag
// elsewhere (manual and automatic single runs).
TSampleLayout TransferLayout(const TExtWaveFile& W);
// The same, none where a transfer refuses.
std::optional<TSampleLayout> LayoutOf(const TExtWaveFile& W);

// The sample type that ampcon announces for an input, checked by its container bits first:
// integer of 8 to 32 bits, else "Unsupported integer sample resolution: N bpS"; float of 32
// bits, else "Unsupported float sample resolution: N bpS"; none for any other tag (its first
// read refuses it).
std::optional<bool> AnnouncedAsFloat(const TExtWaveFile& W);

// The integer layout of W's two bit counts alone, whatever the tag and the frame, as one sample
// word is decoded and encoded (DecodeSample, EncodeSample); a pair without a conversion raises
// "Unsupported integer format.".
TSampleLayout WordLayout(const TExtWaveFile& W);

// The bits field that W's format chunk stores: the container bits for the extensible tag, whose
// chunk carries the significant bits apart; the significant bits for every other tag.
uint16_t StoredBitsField(const TExtWaveFile& W);

// The extensible chunk's sub-format for samples of Layout: integer PCM or IEEE float.
void SetSubFormat(TExtWaveFile& W, const TSampleLayout& Layout);

// --- The format record's figures (WaveFormat.cpp): every size that follows from the format
// fields is computed here, with its guard, so that no caller does arithmetic on them. ---

// The bytes of one frame, all channels together.
uint32_t FrameBytes(const TExtWaveFile& W);
// The stored bytes of Frames frames, FrameBytes x Frames, in 64 bits (no guard: callers that size a
// transfer check it against their own limit).
uint64_t StoredBytes(const TExtWaveFile& W, uint64_t Frames);
// The float samples of one frame in a sample block, one per channel: nChannels, but never more
// than FrameBytes. Every format that a transfer accepts stores a sample in at least one byte, so
// the two differ only for a header whose first transfer is refused: a block sized by this count
// is never filled then, and a header that claims millions of channels costs no memory.
uint32_t FrameSamples(const TExtWaveFile& W);
// The whole frames of the data chunk that Held bytes from its first sample byte on give (a file
// may hold fewer than DataSize declares): min(DataSize, Held) div FrameBytes; a frame of no bytes
// raises "Division by zero".
uint32_t DataFrames(const TExtWaveFile& W, uint64_t Held);
// The frames of one block of the passes: nChannels x nSamplesPerSec div 20, so a block lasts
// nChannels twentieths of a second (a tenth for stereo). The product beyond the signed 32-bit
// range raises "Integer overflow"; a block of no frames "Unsupported sample rate: N Hz".
uint32_t FramesPerBlock(const TExtWaveFile& W);
// The bytes of a sample block of Frames frames as the header declares them, nChannels x Frames
// floats; beyond 32 bits "Integer overflow".
uint32_t SampleBlockBytes(const TExtWaveFile& W, uint32_t Frames);

// W's format for Channels channels of Layout samples at Rate frames a second: the tag, the frame
// and the byte rate following, both bit counts from Layout, and a 16-byte format chunk. A frame
// beyond 16 bits raises "Range check error", a byte rate beyond the signed 32-bit range "Integer
// overflow".
void SetFormat(TExtWaveFile& W, const TSampleLayout& Layout, uint16_t Channels, uint32_t Rate);
// The output format of a run: In's tag, channels, rate, byte rate, frame and bit counts with the
// format chunk's size, 40 for the extensible tag and 16 for any other; or with Type given (the
// output type), SetFormat with In's channels and rate. An extensible input whose samples are read
// (ReadsExtensible) gives an extensible output: its channel mask, and the significant bits and
// sub-format of the output's samples, whose significant bits fill their container (an input of
// 20 bits in 24 gives an output of 24 in 24: the header declares every bit the codes use).
void CopyFormat(const TExtWaveFile& In, TExtWaveFile& Out, std::optional<TSampleLayout> Type);
// W's sizes for Frames frames, set before SaveHeader: DataSize = Frames x FrameBytes, which must
// stay below 2^31 ("Integer overflow"), and the RIFF size FmtSize + DataSize + 20, the finished
// file's length less 8 ("Integer overflow" beyond 32 bits).
void SetSizes(TExtWaveFile& W, uint32_t Frames);

// The integer conversion rules, written once: TSampleLayout's conversions and the loops over
// stored codes (TFilledCodes below) are both made of them.
// Decoding: the significant bits left-justified as a signed 32-bit X, then
// (X + 2^(31 - Valid)) x 2^-31, the middle of the code's step, rounded to float once (through
// double for 32 bits, where X + 1/2 needs it). The caller makes sure the sum does not overflow.
inline float DecodeJustified(int32_t X, unsigned Valid) {
  if (Valid == 32)
    return static_cast<float>((static_cast<double>(X) + 0.5) * 0x1p-31);
  return static_cast<float>(X + (int32_t{1} << (31 - Valid))) * 0x1p-31f;
}
// Encoding of -1 <= x < 1: U = x x 2^31 truncated toward zero, its top Valid bits placed at the
// top of a container of Bytes bytes, the top bit inverted in an offset (8-bit) container.
inline uint32_t EncodeTruncated(int32_t U, unsigned Valid, unsigned Bytes, bool Offset) {
  return ((static_cast<uint32_t>(U) >> (32 - Valid)) << (8 * Bytes - Valid)) ^
         (Offset ? 0x80u : 0u);
}

// The filled integer layouts of B bytes as compile-time rules, for the loops over stored codes:
// the same decoding as TSampleLayout::Decode with v = 8B, where the sum cannot overflow.
template <unsigned B> struct TFilledCodes {
  static_assert(B >= 1 && B <= 4);
  static constexpr unsigned Shift = 32 - 8 * B;
  static constexpr uint32_t Flip = B == 1 ? 0x80u : 0u;    // the offset of 8-bit containers
  static constexpr uint32_t IndexBias = 1u << (8 * B - 1); // index = code + IndexBias

  static uint32_t Load(const uint8_t* P) {
    uint32_t W = P[0];
    if constexpr (B > 1)
      W |= static_cast<uint32_t>(P[1]) << 8;
    if constexpr (B > 2)
      W |= static_cast<uint32_t>(P[2]) << 16;
    if constexpr (B > 3)
      W |= static_cast<uint32_t>(P[3]) << 24;
    return W;
  }
  static void Store(uint8_t* P, uint32_t W) {
    P[0] = static_cast<uint8_t>(W);
    if constexpr (B > 1)
      P[1] = static_cast<uint8_t>(W >> 8);
    if constexpr (B > 2)
      P[2] = static_cast<uint8_t>(W >> 16);
    if constexpr (B > 3)
      P[3] = static_cast<uint8_t>(W >> 24);
  }
  // The word left-justified and signed: the container's top bit is the sign.
  static int32_t LeftJustified(uint32_t W) { return static_cast<int32_t>((W ^ Flip) << Shift); }
  static int32_t Code(uint32_t W) { return LeftJustified(W) >> Shift; }
  static uint32_t Index(uint32_t W) { return static_cast<uint32_t>(Code(W)) + IndexBias; }
  static float Decode(uint32_t W) { return DecodeJustified(LeftJustified(W), 8 * B); }
  // For -1 <= x < 1 only: x x 2^31 is exact and truncates toward zero.
  static uint32_t EncodeInRange(float X) {
    return EncodeTruncated(static_cast<int32_t>(X * 2147483648.0f), 8 * B, B, B == 1);
  }
};

} // namespace ampliva
