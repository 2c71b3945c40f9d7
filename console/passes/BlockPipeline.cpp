// The analysis and boost passes: batches of up to 32 blocks, read all, treat all, write all,
// with the level statistics and the progress line of every block.
#include "passes/BlockPipeline.h"

#include "passes/OutputTransform.h"
#include "run/Figures.h"
#include "run/RunConsole.h"

#include "BlockKernels.h"
#include "WaveUI.h"

#include <algorithm>
#include <array>
#include <exception>

namespace ampliva {

namespace {

// The empty extremes that the first sample of a block or pass replaces.
constexpr float EmptyMin = 2147483648.0f;
constexpr float EmptyMax = -2147483648.0f;

// How a pass takes and gives its blocks, fixed for the whole pass.
struct TPassForm {
  const TOutputTransform* Curve = nullptr; // the boost pass's curve; the analysis pass has none
  std::optional<TSampleLayout> InLayout;
  // Stored bytes instead of floats: integer codes that fill their container skip the conversion
  // in the analysis pass (their extremes are found among the codes); the boost pass takes and
  // gives the forms its curve names.
  bool StoredIn = false, StoredOut = false;
  std::size_t InAlign = 0, OutAlign = 0; // a frame's bytes
  bool Live = false; // the progress is flushed block by block for whoever watches it
  TBlockTap* Tap = nullptr;
};

TPassForm FormOf(const TRunState& S, const TOutputTransform* Curve) {
  TPassForm F;
  F.Curve = Curve;
  F.InLayout = LayoutOf(S.InWave);
  F.Tap = S.Tap;
  // A tap takes floats: the analysis pass then reads them (the extremes are the same).
  F.StoredIn = Curve ? Curve->ReadsStored() : !F.Tap && F.InLayout && F.InLayout->StoresCodes();
  F.StoredOut = Curve && Curve->WritesStored();
  F.InAlign = FrameBytes(S.InWave);
  F.OutAlign = FrameBytes(S.OutWave);
  F.Live = !S.SetFile && ConsoleIsWatched();
  return F;
}

long double Percent(const TRunState& S) {
  return static_cast<long double>(S.Stats.FramesDone) * 100 / S.TotalFrames;
}

// A block's progress line: before the block its percentage and "% - ", so that a slow block shows
// where the pass is; after it, over the same line, the percentage and the three levels.
void PrintProgress(const TRunState& S, bool Measured, bool Live) {
  if (S.SetFile)
    return; // a folder run counts the frames instead
  const TPassStats& St = S.Stats;
  std::string Line;
  Line.reserve(80); // one allocation for the line of every block
  if (Measured)
    Line += '\r';
  Line += FormatFixed(Percent(S), 6);
  Line += "% - ";
  if (Measured) {
    for (const std::string& Piece :
         {std::string("Act.: "), FormatFixed(St.ActLevel, 8), std::string(" dB | Avg.: "),
          FormatFixed(St.AvgLevel, 8), std::string(" dB | Max.: "), FormatFixed(St.MaxLevel, 8),
          std::string(" dB\r")})
      Line += Piece;
  }
  Say(S, Line);
  if (Live)
    SayFlush(S);
}

// Takes a measured block of Frames frames into the statistics and levels of the pass.
void AddBlock(TPassStats& St, uint32_t Frames) {
  if (St.BlockMin < St.OverallMin)
    St.OverallMin = St.BlockMin;
  if (St.BlockMax > St.OverallMax)
    St.OverallMax = St.BlockMax;
  St.FramesDone += Frames;
  St.BlocksDone += 1;
  St.OverallHalfRange = StoreSingle((static_cast<long double>(St.OverallMax) - St.OverallMin) / 2);
  St.BlockHalfRange = StoreSingle((static_cast<long double>(St.BlockMax) - St.BlockMin) / 2);
  St.HalfRangeSum = StoreSingle(static_cast<long double>(St.HalfRangeSum) + St.BlockHalfRange);
  St.ActLevel = AmpToDB(St.BlockHalfRange);
  St.MaxLevel = AmpToDB(St.OverallHalfRange);
  St.AvgLevel = AmpToDB(StoreSingle(static_cast<long double>(St.HalfRangeSum) / St.BlocksDone));
}

// Reads the next batch with one call: full blocks up to the first one that the rest of the data
// cannot fill (perhaps empty), never beyond the data chunk, where a chunk after it would be taken
// for samples. Sets ReadCounts and LastBuffer; returns the stored bytes of the blocks (StoredIn)
// or null (the floats are in BlockPool).
const uint8_t* ReadBatch(TRunState& S, const TPassForm& F, uint32_t& FramesRead) {
  std::array<float*, BlockPoolSize> Blocks;
  const std::size_t Batch = BatchBlocks(S);
  std::size_t Count = 0;
  do {
    S.ReadCounts[Count] = std::min(S.BlockFrames, S.TotalFrames - FramesRead);
    FramesRead += S.ReadCounts[Count];
    Blocks[Count] = S.BlockPool[Count].get();
  } while (S.ReadCounts[Count++] == S.BlockFrames && Count < Batch);
  S.LastBuffer = static_cast<uint8_t>(Count - 1);

  const std::array<uint32_t, BlockPoolSize> Asked = S.ReadCounts;
  const uint8_t* Stored = nullptr;
  if (F.StoredIn)
    Stored = S.InWave.ReadStoredBlocks(S.ReadCounts.data(), Count);
  else
    S.InWave.ReadBlocks(Blocks.data(), S.ReadCounts.data(), Count);
  // Every frame asked for was counted in the file when it was opened: fewer means that the
  // input shrank under the run, and an output of the frames that came would pass for whole.
  if (!std::equal(Asked.begin(), Asked.begin() + static_cast<std::ptrdiff_t>(Count),
                  S.ReadCounts.begin()))
    throw EInOutError("Input file \"" + S.InPath + "\" ended early.");
  return Stored;
}

// The tap's scratch: a block's floats where the pass holds stored bytes.
std::vector<float>& TapScratch(TRunState& S, std::size_t Samples) {
  if (S.TapFloats.size() < Samples)
    S.TapFloats.resize(Samples);
  return S.TapFloats;
}

void TapInput(TRunState& S, const TPassForm& F, const uint8_t* Stored, const float* Floats,
              uint32_t Frames) {
  const std::size_t Samples = std::size_t{Frames} * FrameSamples(S.InWave);
  if (Stored) {
    std::vector<float>& Scratch = TapScratch(S, Samples);
    F.InLayout->Decode(Stored, Scratch.data(), Samples);
    Floats = Scratch.data();
  }
  F.Tap->Input(Floats, Frames);
}

void TapOutput(TRunState& S, const TPassForm& F, const void* Out, uint32_t Frames) {
  const std::size_t Samples = std::size_t{Frames} * FrameSamples(S.OutWave);
  F.Tap->Output(F.Curve->Values(Out, Samples, S.TapFloats), Frames);
}

// What treating a batch leaves for its write: an output value without a code fails the write of
// its block, after the blocks before it (Whole of them) are written.
struct TTreated {
  std::exception_ptr Unwritable;
  std::size_t Whole = BlockPoolSize;
};

// Treats the batch block by block: the progress, the curve (boost pass) and the extremes, the
// statistics. Every block before the last one is full: block I starts at I x BlockFrames.
TTreated TreatBatch(TRunState& S, const TPassForm& F, const uint8_t* StoredIn) {
  TTreated Treated;
  if (F.StoredOut) {
    std::size_t Frames = 0;
    for (std::size_t I = 0; I <= S.LastBuffer; ++I)
      Frames += S.ReadCounts[I];
    S.StoredOut.resize(Frames * F.OutAlign);
  }
  TPassStats& St = S.Stats;
  for (std::size_t I = 0; I <= S.LastBuffer; ++I) {
    if (S.ReadCounts[I] == 0)
      continue;
    PrintProgress(S, false, F.Live);
    St.BlockMin = EmptyMin;
    St.BlockMax = EmptyMax;
    const std::size_t Samples = std::size_t{S.ReadCounts[I]} * FrameSamples(S.InWave);
    const std::size_t First = I * S.BlockFrames;
    const uint8_t* Stored = F.StoredIn ? StoredIn + First * F.InAlign : nullptr;
    if (F.Tap)
      TapInput(S, F, Stored, S.BlockPool[I].get(), S.ReadCounts[I]);
    if (!F.Curve) {
      if (Stored)
        StoredExtremes(*F.InLayout, Stored, Samples, St.BlockMin, St.BlockMax);
      else
        MeasureBlock(S.BlockPool[I].get(), Samples, St.BlockMin, St.BlockMax);
    } else {
      const void* In = Stored ? static_cast<const void*>(Stored) : S.BlockPool[I].get();
      void* Out = F.StoredOut ? static_cast<void*>(S.StoredOut.data() + First * F.OutAlign)
                              : S.BlockPool[I].get();
      std::exception_ptr Failure = F.Curve->Apply(In, Out, Samples, St.BlockMin, St.BlockMax);
      if (Failure && !Treated.Unwritable) {
        Treated.Unwritable = Failure;
        Treated.Whole = I;
      }
      // Only the blocks that will be written are measured.
      if (F.Tap && !Treated.Unwritable)
        TapOutput(S, F, Out, S.ReadCounts[I]);
    }
    AddBlock(St, S.ReadCounts[I]);
    PrintProgress(S, true, F.Live);
    if (S.Progress)
      S.Progress(S.ReadCounts[I]);
  }
  return Treated;
}

// Writes the treated batch with one call: small writes cost more than the sample work.
void WriteBatch(TRunState& S, const TPassForm& F, const TTreated& Treated) {
  std::array<const float*, BlockPoolSize> Blocks;
  std::array<uint32_t, BlockPoolSize> Frames;
  std::size_t Filled = 0;
  for (std::size_t I = 0; I <= S.LastBuffer; ++I)
    if (S.ReadCounts[I] != 0) {
      Blocks[Filled] = S.BlockPool[I].get();
      Frames[Filled++] = S.ReadCounts[I];
    }
  if (F.StoredOut)
    S.OutWave.WriteStoredBlocks(S.StoredOut.data(), Frames.data(), Filled, Treated.Whole);
  else
    S.OutWave.WriteBlocks(Blocks.data(), Frames.data(), Filled);
  if (Treated.Unwritable)
    std::rethrow_exception(Treated.Unwritable);
}

// The pass's closing lines: the levels of the whole pass and its time.
void PrintPassEnd(TRunState& S, std::chrono::steady_clock::duration Elapsed) {
  TPassStats& St = S.Stats;
  if (St.BlocksDone == 0)
    throw EInvalidOp(); // the average of no blocks: 0 / 0
  St.AvgLevel = AmpToDB(StoreSingle(static_cast<long double>(St.HalfRangeSum) / St.BlocksDone));
  Say(S, FormatFixed(Percent(S), 6) + "% - Average dyn. range: " + FormatFixed(St.AvgLevel, 8) +
             " dB | Maximum dyn. range: " + FormatFixed(St.MaxLevel, 8) + " dB\r\n");
  Say(S, "Processing time: " + FormatElapsed(Elapsed) + "\r\n");
  SayFlush(S);
}

// A pass: batches of up to 32 blocks, each read, treated and (boost pass) written, until a batch
// ends in a block that the data could not fill.
void RunPass(TRunState& S, const TOutputTransform* Curve) {
  S.Stats = TPassStats{};
  S.Stats.OverallMin = EmptyMin;
  S.Stats.OverallMax = EmptyMax;
  const TPassForm Form = FormOf(S, Curve);
  const auto StartTime = std::chrono::steady_clock::now();
  uint32_t FramesRead = 0;
  do {
    const uint8_t* StoredIn = ReadBatch(S, Form, FramesRead);
    const TTreated Treated = TreatBatch(S, Form, StoredIn);
    if (Curve)
      WriteBatch(S, Form, Treated);
  } while (S.ReadCounts[S.LastBuffer] == S.BlockFrames);
  PrintPassEnd(S, std::chrono::steady_clock::now() - StartTime);
}

} // namespace

void AnalysisPass(TRunState& S) {
  RunPass(S, nullptr);
}

void BoostPass(TRunState& S) {
  // Both passes see the same frames; the seek's result is not looked at.
  S.InWave.FileHandle.Seek(S.DataStart);
  const TOutputTransform Curve(S.BoostFactor, S.LimitFactor, S.InWave, S.OutWave);
  RunPass(S, &Curve);
}

} // namespace ampliva
