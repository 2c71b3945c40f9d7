// The undoing of an unfinished output by a signal that ends the process. Internal to the
// WaveEngine unit: the output's placement arms it when the output exists and disarms it when the
// output has its name or has been undone, each with the ending signals held.
#pragma once

#include "WaveEngine.h"

#include <memory>

namespace ampliva {
class TEndingSignals;
}

namespace ampliva::detail {

class TArmedUndo {
public:
  // Publishes Output's undo for the ending signals' handler (plain data in static storage, a
  // signal handler reaching nothing else) and keeps the handler in place while it lives.
  explicit TArmedUndo(const TUnfinishedOutput& Output);
  ~TArmedUndo();
  TArmedUndo(const TArmedUndo&) = delete;
  TArmedUndo& operator=(const TArmedUndo&) = delete;

private:
  int Slot_ = -1;
  std::unique_ptr<TEndingSignals> Handler_;
};

} // namespace ampliva::detail
