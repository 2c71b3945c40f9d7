// The curve and the rounding of every pass that makes output (OutputTransform.h).
#include "passes/OutputTransform.h"

#include "SampleLayout.h"

namespace ampliva {

TOutputTransform::TOutputTransform(float Boost, float Limit, const TExtWaveFile& In,
                                   const TExtWaveFile& Out)
    : Curve_(Boost, Limit, In, Out), OutLayout_(TransferLayout(Out)) {}

std::exception_ptr TOutputTransform::Apply(const void* In, void* Out, std::size_t Count, float& Min,
                                           float& Max) const {
  return Curve_.ApplyBlock(In, Out, Count, Min, Max);
}

// Floats come back as the very pointer passed in, with no copy. Decoded values live in Scratch, so
// they hold only until the caller next uses or resizes it.
const float* TOutputTransform::Values(const void* Out, std::size_t Count,
                                      std::vector<float>& Scratch) const {
  if (!Curve_.WritesStored())
    return static_cast<const float*>(Out);
  // Scratch only grows, so a shorter last block reuses the memory of the full ones.
  if (Scratch.size() < Count)
    Scratch.resize(Count);
  OutLayout_.Decode(static_cast<const uint8_t*>(Out), Scratch.data(), Count);
  return Scratch.data();
}

const float* TOutputTransform::Measure(const uint8_t* Stored, const float* Floats,
                                       std::size_t Count, std::vector<uint8_t>& StoredOut,
                                       std::vector<float>& Scratch) const {
  // Each way out below may need Scratch: for the mapped values, as the curve's float target, or
  // for the decoded output.
  if (Scratch.size() < Count)
    Scratch.resize(Count);
  // Mapped codes: the stored output's values in one load a sample.
  if (Curve_.MapsCodes() && Curve_.StoredValues(Stored, Scratch.data(), Count))
    return Scratch.data();
  const void* Source =
      Curve_.ReadsStored() ? static_cast<const void*>(Stored) : static_cast<const void*>(Floats);
  void* Target = Scratch.data();
  if (Curve_.WritesStored()) {
    // Count is samples, not frames: 8192 stereo frames of 3-byte codes take 16384 x 3 = 49152
    // bytes.
    const std::size_t Bytes = Count * OutLayout_.Bytes();
    if (StoredOut.size() < Bytes)
      StoredOut.resize(Bytes);
    Target = StoredOut.data();
  }
  // ApplyBlock needs somewhere to put the extremes; they are dropped here, as the meter works from
  // the values.
  float Min = 0, Max = 0;
  // With no earlier blocks waiting to be written, the failure is raised at once instead of being
  // returned as Apply does.
  if (std::exception_ptr Failure = Curve_.ApplyBlock(Source, Target, Count, Min, Max))
    std::rethrow_exception(Failure);
  return Values(Target, Count, Scratch);
}

} // namespace ampliva
