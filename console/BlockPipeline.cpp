// The analysis and boost passes: batches of up to 32 blocks, read all, process all, write all,
// with the level statistics and the progress line of every block.
#include "BlockKernels.h"
#include "Figures.h"
#include "Passes.h"
#include "WaveUI.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

namespace ampliva {

namespace {

// The empty extremes that the first sample of a block or pass replaces.
constexpr float EmptyMin = 2147483648.0f;
constexpr float EmptyMax = -2147483648.0f;

long double Percent(const TRunState& S) {
  return static_cast<long double>(S.Stats.FramesDone) * 100 / S.TotalFrames;
}

// Live: the progress is flushed block by block for whoever watches it. Measure applies the curve
// (boost pass) and takes in the block's extremes.
template <typename TMeasure>
void BlockStep(TRunState& S, std::size_t Index, bool Curve, bool Live, const TMeasure& Measure) {
  TPassStats& St = S.Stats;
  ConsoleWrite(FormatFixed(Percent(S), 6) + "% - ");
  if (Live)
    ConsoleFlush();

  St.BlockMin = EmptyMin;
  St.BlockMax = EmptyMax;
  Measure(Index, static_cast<std::size_t>(S.ReadCounts[Index]) * S.InWave.nChannels);

  if (St.BlockMin < St.OverallMin)
    St.OverallMin = St.BlockMin;
  if (St.BlockMax > St.OverallMax)
    St.OverallMax = St.BlockMax;
  if (!Curve)
    S.DoneCounts[Index] = S.ReadCounts[Index];
  St.FramesDone += S.ReadCounts[Index];
  St.BlocksDone += 1;

  St.OverallHalfRange = StoreSingle((static_cast<long double>(St.OverallMax) - St.OverallMin) / 2);
  St.BlockHalfRange = StoreSingle((static_cast<long double>(St.BlockMax) - St.BlockMin) / 2);
  St.HalfRangeSum = StoreSingle(static_cast<long double>(St.HalfRangeSum) + St.BlockHalfRange);
  St.ActLevel = AmpToDB(St.BlockHalfRange);
  St.MaxLevel = AmpToDB(St.OverallHalfRange);
  St.AvgLevel = AmpToDB(StoreSingle(static_cast<long double>(St.HalfRangeSum) / St.BlocksDone));

  std::string Line = "\r";
  Line.reserve(80); // one allocation for the line of every block
  for (const std::string& Piece :
       {FormatFixed(Percent(S), 6), std::string("% - Act.: "), FormatFixed(St.ActLevel, 8),
        std::string(" dB | Avg.: "), FormatFixed(St.AvgLevel, 8), std::string(" dB | Max.: "),
        FormatFixed(St.MaxLevel, 8), std::string(" dB\r")})
    Line += Piece;
  ConsoleWrite(Line);
  if (Live)
    ConsoleFlush();
}

// Curve is the boost pass's limiter curve; the analysis pass has none.
void RunPass(TRunState& S, const TLimiterCurve* Curve) {
  S.Stats = TPassStats{};
  S.Stats.OverallMin = EmptyMin;
  S.Stats.OverallMax = EmptyMax;
  const bool Live = ConsoleIsWatched();
  // Integer codes that fill their container skip the conversion to floats in the analysis pass:
  // their extremes are found among the codes. The boost pass takes and gives its blocks in the
  // forms its curve names: stored bytes, converted a few thousand samples at a time, or floats.
  const std::optional<TSampleLayout> InLayout = LayoutOf(S.InWave);
  const bool Stored = Curve ? Curve->ReadsStored() : InLayout && InLayout->StoresCodes();
  const bool StoredOut = Curve && Curve->WritesStored();
  const std::size_t InAlign = FrameBytes(S.InWave), OutAlign = FrameBytes(S.OutWave);
  const auto StartTime = std::chrono::steady_clock::now();

  uint32_t FramesRead = 0; // delivered by all reads of this pass
  bool More = true;
  while (More) {
    S.DoneCounts.fill(0);
    // Full blocks up to the first one that the rest of the data cannot fill (perhaps empty): the
    // batch is read with one call. Never beyond the data chunk: a chunk after it would be taken
    // for samples.
    std::array<float*, BlockPoolSize> Blocks;
    std::size_t Count = 0;
    uint32_t Planned = FramesRead;
    do {
      S.ReadCounts[Count] = std::min(S.BlockFrames, S.TotalFrames - Planned);
      Planned += S.ReadCounts[Count];
      Blocks[Count] = S.BlockPool[Count].get();
    } while (S.ReadCounts[Count++] == S.BlockFrames && Count < BlockPoolSize);
    const std::array<uint32_t, BlockPoolSize> Asked = S.ReadCounts;
    const uint8_t* StoredIn = nullptr;
    if (Stored)
      StoredIn = S.InWave.ReadStoredBlocks(S.ReadCounts.data(), Count);
    else
      S.InWave.ReadBlocks(Blocks.data(), S.ReadCounts.data(), Count);
    // Every frame asked for was counted in the file when it was opened: fewer means that the
    // input shrank under the run, and an output of the frames that came would pass for whole.
    if (!std::equal(Asked.begin(), Asked.begin() + static_cast<std::ptrdiff_t>(Count),
                    S.ReadCounts.begin()))
      throw EInOutError("Input file \"" + S.InPath + "\" ended early.");
    S.LastBuffer = static_cast<uint8_t>(Count - 1);
    std::size_t BatchFrames = 0;
    for (std::size_t I = 0; I < Count; ++I) {
      FramesRead += S.ReadCounts[I];
      BatchFrames += S.ReadCounts[I];
      if (S.ReadCounts[I] < S.BlockFrames) {
        S.LastBuffer = static_cast<uint8_t>(I);
        break;
      }
    }
    if (StoredOut)
      S.StoredOut.resize(BatchFrames * OutAlign);

    // Every block before the last one of the batch is full: block I starts at I x BlockFrames.
    // An output value without a code fails the write of its block, after the blocks before it.
    std::exception_ptr Unwritable;
    std::size_t Whole = BlockPoolSize;
    const auto Measure = [&](std::size_t I, std::size_t Samples) {
      const std::size_t First = I * S.BlockFrames;
      if (!Curve) {
        if (Stored)
          StoredExtremes(*InLayout, StoredIn + First * InAlign, Samples, S.Stats.BlockMin,
                         S.Stats.BlockMax);
        else
          MeasureBlock(S.BlockPool[I].get(), Samples, S.Stats.BlockMin, S.Stats.BlockMax);
        return;
      }
      const void* In =
          Stored ? static_cast<const void*>(StoredIn + First * InAlign) : S.BlockPool[I].get();
      void* Out = StoredOut ? static_cast<void*>(S.StoredOut.data() + First * OutAlign)
                            : S.BlockPool[I].get();
      std::exception_ptr Failure =
          Curve->ApplyBlock(In, Out, Samples, S.Stats.BlockMin, S.Stats.BlockMax);
      if (Failure && !Unwritable) {
        Unwritable = Failure;
        Whole = I;
      }
    };
    for (std::size_t I = 0; I <= S.LastBuffer; ++I)
      if (S.ReadCounts[I] != 0)
        BlockStep(S, I, Curve != nullptr, Live, Measure);
    if (Curve) {
      // The whole batch in one write: small writes cost more than the sample work.
      std::array<const float*, BlockPoolSize> Written;
      std::array<uint32_t, BlockPoolSize> Frames;
      std::size_t Filled = 0;
      for (std::size_t I = 0; I <= S.LastBuffer; ++I)
        if (S.ReadCounts[I] != 0) {
          Written[Filled] = S.BlockPool[I].get();
          Frames[Filled++] = S.ReadCounts[I];
        }
      if (StoredOut)
        S.OutWave.WriteStoredBlocks(S.StoredOut.data(), Frames.data(), Filled, Whole);
      else
        S.OutWave.WriteBlocks(Written.data(), Frames.data(), Filled);
      if (Unwritable)
        std::rethrow_exception(Unwritable);
      S.DoneCounts = S.ReadCounts;
    }
    More = S.ReadCounts[S.LastBuffer] >= S.BlockFrames &&
           S.DoneCounts[S.LastBuffer] >= S.ReadCounts[S.LastBuffer];
  }

  const auto EndTime = std::chrono::steady_clock::now();
  TPassStats& St = S.Stats;
  if (St.BlocksDone == 0)
    throw EInvalidOp(); // the average of no blocks: 0 / 0
  St.AvgLevel = AmpToDB(StoreSingle(static_cast<long double>(St.HalfRangeSum) / St.BlocksDone));
  ConsoleWrite(FormatFixed(Percent(S), 6) +
               "% - Average dyn. range: " + FormatFixed(St.AvgLevel, 8) +
               " dB | Maximum dyn. range: " + FormatFixed(St.MaxLevel, 8) + " dB\r\n");
  ConsoleWrite("Processing time: " + FormatElapsed(EndTime - StartTime) + "\r\n");
  ConsoleFlush();
}

} // namespace

void AnalysisPass(TRunState& S) {
  RunPass(S, nullptr);
}

void BoostPass(TRunState& S) {
  // Both passes see the same frames; the seek's result is not looked at.
  S.InWave.FileHandle.Seek(S.DataStart);
  const TLimiterCurve Curve(S.BoostFactor, S.LimitFactor, S.InWave, S.OutWave);
  RunPass(S, &Curve);
}

} // namespace ampliva
