// The portable loops of the kernel sets, written for the vectoriser, each beside the scalar rule
// it must equal. Included by the files of every instruction set (LoopsBaseline.cpp,
// LoopsAvx2.cpp), each compiling them with its own target flags; the anonymous namespace keeps
// each file's copies its own. Loops that an instruction set starts with intrinsics take the index
// of the first sample left to them.
#pragma once

#include "BlockKernels.h"
#include "Kernels.h"
#include "PeakLoops.h"
#include "SampleLayout.h"
#include "WaveErrors.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace ampliva::kernels {

namespace {

constexpr std::size_t Lanes = 8;
using VFloat = float __attribute__((vector_size(4 * Lanes)));
using VInt = int32_t __attribute__((vector_size(4 * Lanes)));

// --- the unit range of an integer encoding ---

bool AllInUnitRangeExact(const float* Values, std::size_t Count) {
  bool All = true;
  for (std::size_t I = 0; I < Count; ++I)
    All &= Values[I] >= -1.0f && Values[I] < 1.0f;
  return All;
}

bool AllInUnitRange(const float* Values, std::size_t Count) {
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
  return All && AllInUnitRangeExact(Values + I, Count - I);
}

// --- the extremes of a float block ---

// The tail and the reference: MeasureBlockExact. Four running extremes of each kind: one would
// wait for the latency of every comparison.
void BlockExtremes(const float* Values, std::size_t Count, float& Min, float& Max) {
  constexpr std::size_t Ways = 4;
  VFloat Low[Ways], High[Ways];
  for (std::size_t W = 0; W < Ways; ++W) {
    Low[W] = VFloat{} + Min;
    High[W] = VFloat{} + Max;
  }
  VInt Unordered{};
  std::size_t I = 0;
  for (; I + Ways * Lanes <= Count; I += Ways * Lanes)
    for (std::size_t W = 0; W < Ways; ++W) {
      VFloat X;
      std::memcpy(&X, Values + I + W * Lanes, sizeof X);
      Unordered |= X != X;
      Low[W] = X < Low[W] ? X : Low[W];
      High[W] = X > High[W] ? X : High[W];
    }
  for (std::size_t L = 0; L < Lanes; ++L)
    Unordered[0] |= Unordered[L];
  if (Unordered[0] != 0)
    throw EInvalidOp();
  for (std::size_t W = 0; W < Ways; ++W)
    for (std::size_t L = 0; L < Lanes; ++L) {
      if (Low[W][L] < Min)
        Min = Low[W][L];
      if (High[W][L] > Max)
        Max = High[W][L];
    }
  MeasureBlockExact(Values + I, Count - I, Min, Max);
}

// --- stored codes of the filled layouts ---

// The extreme codes, in loops over the stored values themselves (unsigned bytes, signed words,
// left-justified wider words) that the vectoriser takes. 24 bits are loaded four bytes at a time,
// the fourth shifted out, but for the last sample, whose fourth byte may lie beyond the block.
// Wider words from sample I on, Lo and Hi left-justified.
template <unsigned B>
void StoredExtremesFrom(std::size_t I, const uint8_t* Stored, std::size_t Count, int32_t& Lo,
                        int32_t& Hi) {
  using Codes = TFilledCodes<B>;
  for (; I + (B == 3 ? 1 : 0) < Count; ++I) {
    uint32_t Word;
    std::memcpy(&Word, Stored + B * I, 4);
    const int32_t X = Codes::LeftJustified(Word);
    Lo = std::min(Lo, X);
    Hi = std::max(Hi, X);
  }
  for (; I < Count; ++I) {
    const int32_t X = Codes::LeftJustified(Codes::Load(Stored + B * I));
    Lo = std::min(Lo, X);
    Hi = std::max(Hi, X);
  }
}

template <typename TPrefix, unsigned B>
void StoredExtremes(const uint8_t* Stored, std::size_t Count, int32_t& Low, int32_t& High) {
  using Codes = TFilledCodes<B>;
  if constexpr (B == 1) {
    uint8_t Lo = 255, Hi = 0;
    for (std::size_t I = 0; I < Count; ++I) {
      Lo = std::min(Lo, Stored[I]);
      Hi = std::max(Hi, Stored[I]);
    }
    Low = Codes::Code(Lo);
    High = Codes::Code(Hi);
  } else if constexpr (B == 2) {
    int16_t Lo = INT16_MAX, Hi = INT16_MIN;
    for (std::size_t I = 0; I < Count; ++I) {
      int16_t Code;
      std::memcpy(&Code, Stored + 2 * I, 2);
      Lo = std::min(Lo, Code);
      Hi = std::max(Hi, Code);
    }
    Low = Lo;
    High = Hi;
  } else {
    int32_t Lo = INT32_MAX, Hi = INT32_MIN;
    StoredExtremesFrom<B>(TPrefix::template Extremes<B>(Stored, Count, Lo, Hi), Stored, Count, Lo,
                          Hi);
    Low = Lo >> Codes::Shift;
    High = Hi >> Codes::Shift;
  }
}

template <unsigned B>
void DecodeFilledFrom(std::size_t I, const uint8_t* Src, float* Dst, std::size_t Count) {
  using Codes = TFilledCodes<B>;
  if constexpr (B == 3) {
    // Four bytes at a time, the fourth shifted out: all but the last sample, whose fourth byte
    // may lie beyond the block.
    for (; I + 1 < Count; ++I) {
      uint32_t Word;
      std::memcpy(&Word, Src + I * 3, 4);
      Dst[I] = Codes::Decode(Word);
    }
  }
  for (; I < Count; ++I)
    Dst[I] = Codes::Decode(Codes::Load(Src + I * B));
}

template <unsigned B>
void EncodeFilledFrom(std::size_t I, const float* Src, uint8_t* Dst, std::size_t Count) {
  using Codes = TFilledCodes<B>;
  if constexpr (B == 3) {
    // Four bytes at a time, the next sample overwriting the fourth: all but the last sample.
    for (; I + 1 < Count; ++I) {
      const uint32_t W = Codes::EncodeInRange(Src[I]);
      std::memcpy(Dst + I * 3, &W, 4);
    }
  }
  for (; I < Count; ++I)
    Codes::Store(Dst + I * B, Codes::EncodeInRange(Src[I]));
}

template <unsigned B, unsigned OutB>
void MapCodesFrom(std::size_t I, const uint8_t* In, uint8_t* Out, std::size_t Count,
                  const uint32_t* Words, uint32_t& Low, uint32_t& High) {
  using Codes = TFilledCodes<B>;
  uint32_t Lo = Low, Hi = High;
  for (; I < Count; ++I) {
    const uint32_t Index = Codes::Index(Codes::Load(In + I * B));
    Lo = std::min(Lo, Index);
    Hi = std::max(Hi, Index);
    const uint32_t Word = Words[Index];
    std::memcpy(Out + I * OutB, &Word, OutB); // little-endian: the low bytes
  }
  Low = Lo;
  High = Hi;
}

// --- the curve table ---

// A decoded sample is (c + 1/2) / 2^(v - 1), so x * 2^(v - 1) + 2^(v - 1) is exact and truncates
// to the index of c. A sample off that grid (container bits below the significant ones, or any
// other value) finds another input in the table and is computed; positions out of range look at
// entry 0, whose input cannot be such a sample either.
void ApplyCodeTableFrom(std::size_t I, float* Samples, std::size_t Count, const TCodeTable& Table,
                        TOffTable OffTable, const void* Context) {
  const auto Last = static_cast<float>(Table.Codes - 1);
  for (; I < Count; ++I) {
    const float X = Samples[I];
    const float Position = X * Table.Half + Table.Half;
    const auto Index = Position >= 0 && Position <= Last ? static_cast<uint32_t>(Position) : 0u;
    if (std::bit_cast<uint32_t>(Table.Inputs[Index]) == std::bit_cast<uint32_t>(X))
      Samples[I] = Table.Outputs[Index];
    else
      OffTable(Context, Samples + I);
  }
}

// --- a file's set ---

// The entries of a set whose intrinsics start some loops: TPrefix has Extremes<B> (B of 3 or 4,
// taking in left-justified extremes), Decode<B>, Encode<B>, Map<B, OutB> and CodeTable, each
// converting the longest prefix it handles safely and returning its length (0 where it has none).
template <typename TPrefix, unsigned B>
void DecodeFilled(const uint8_t* Src, float* Dst, std::size_t Count) {
  DecodeFilledFrom<B>(TPrefix::template Decode<B>(Src, Dst, Count), Src, Dst, Count);
}

template <typename TPrefix, unsigned B>
void EncodeFilled(const float* Src, uint8_t* Dst, std::size_t Count) {
  EncodeFilledFrom<B>(TPrefix::template Encode<B>(Src, Dst, Count), Src, Dst, Count);
}

template <typename TPrefix, unsigned B, unsigned OutB>
void MapCodes(const uint8_t* In, uint8_t* Out, std::size_t Count, const uint32_t* Words,
              uint32_t& Low, uint32_t& High) {
  const std::size_t Done = TPrefix::template Map<B, OutB>(In, Out, Count, Words, Low, High);
  MapCodesFrom<B, OutB>(Done, In, Out, Count, Words, Low, High);
}

template <typename TPrefix>
void ApplyCodeTable(float* Samples, std::size_t Count, const TCodeTable& Table, TOffTable OffTable,
                    const void* Context) {
  const std::size_t Done = TPrefix::CodeTable(Samples, Count, Table, OffTable, Context);
  ApplyCodeTableFrom(Done, Samples, Count, Table, OffTable, Context);
}

// The set of this file's loops; TanHBlock and CurveBlock come from the set's TanH file,
// KWeightLanes from its weighting file (KernelSelect.cpp).
template <typename TPrefix> TKernelSet LoopSet(const char* Name) {
  return {Name,
          nullptr,
          nullptr,
          AllInUnitRange,
          BlockExtremes,
          {StoredExtremes<TPrefix, 1>, StoredExtremes<TPrefix, 2>, StoredExtremes<TPrefix, 3>,
           StoredExtremes<TPrefix, 4>},
          {DecodeFilled<TPrefix, 1>, DecodeFilled<TPrefix, 2>, DecodeFilled<TPrefix, 3>,
           DecodeFilled<TPrefix, 4>},
          {EncodeFilled<TPrefix, 1>, EncodeFilled<TPrefix, 2>, EncodeFilled<TPrefix, 3>,
           EncodeFilled<TPrefix, 4>},
          {{MapCodes<TPrefix, 1, 1>, MapCodes<TPrefix, 1, 2>, MapCodes<TPrefix, 1, 3>,
            MapCodes<TPrefix, 1, 4>},
           {MapCodes<TPrefix, 2, 1>, MapCodes<TPrefix, 2, 2>, MapCodes<TPrefix, 2, 3>,
            MapCodes<TPrefix, 2, 4>}},
          ApplyCodeTable<TPrefix>,
          SplitChannels,
          PeakBounds,
          PeakCandidates,
          InterpolatedPeaks,
          nullptr};
}

} // namespace

} // namespace ampliva::kernels
