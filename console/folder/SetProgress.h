// A folder run's work on its files: one worker a core, the set's one progress line, and each
// failure's error line as its file ends.
#pragma once

#include "folder/FolderSet.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ampliva {

// The set's one progress line, and each failure's error line as its file ends; printed by the main
// thread only, while the workers count their frames.
class TSetProgress {
public:
  // The files of the set, and the passes each of them takes (for the share of frames done).
  TSetProgress(const std::vector<TFileResult>& Files, unsigned Passes);
  // What a file's passes report, block by block.
  std::function<void(uint32_t)> Counter();
  // A step of the file's run has ended: its error line where it failed (once), and the file
  // counted as done where the step is its last or it failed.
  void Ended(std::size_t I, bool Last);
  // The line again where something changed, or where somebody watches its time left.
  void Print(bool Changed);
  // The closing line: the time the set took.
  void Finish();
  bool Failed() const { return Failed_; }

private:
  using TClock = std::chrono::steady_clock;
  const std::vector<TFileResult>& Files_;
  std::vector<bool> Reported_, Counted_;
  const TClock::time_point Start_ = TClock::now();
  const bool Watched_;
  uint64_t Total_ = 0;
  std::atomic<uint64_t> FramesDone_{0};
  std::size_t Done_ = 0;
  std::size_t Runnable_ = 0; // the files that run: every file but those skipped
  std::size_t Shown_ = 0;    // the length of the progress line on the console
  bool Failed_ = false;
};

// Runs Work(I) for each index of Todo on one worker a core, while this thread prints the progress
// and each file's end as it comes. Last: the work is the file's last step. Work fails a file by
// its error row and never throws (Guarded): nothing may leave a worker thread.
void OnWorkers(const std::vector<std::size_t>& Todo, const std::function<void(std::size_t)>& Work,
               TSetProgress& Progress, bool Last);

} // namespace ampliva
