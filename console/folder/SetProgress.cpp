// A folder run's work on its files (SetProgress.h).
#include "folder/SetProgress.h"

#include "run/Figures.h"

#include "WaveUI.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace ampliva {

TSetProgress::TSetProgress(const std::vector<TFileResult>& Files, unsigned Passes)
    : Files_(Files), Reported_(Files.size(), false), Counted_(Files.size(), false),
      Watched_(ConsoleIsWatched()) {
  for (const TFileResult& F : Files)
    if (F.Skipped.empty()) {
      Total_ += F.Frames * Passes;
      ++Runnable_;
    }
}

std::function<void(uint32_t)> TSetProgress::Counter() {
  return [this](uint32_t Frames) { FramesDone_ += Frames; };
}

void TSetProgress::Ended(std::size_t I, bool Last) {
  const bool Failed = !Files_[I].Error.empty();
  if (Failed && !Reported_[I]) {
    Reported_[I] = true;
    Failed_ = true;
    // The wiped line built in place: GCC 12 warns falsely (-Wrestrict) on "\r" + std::string.
    std::string Blank(Shown_ + 2, ' ');
    Blank.front() = Blank.back() = '\r';
    ConsoleWrite(Blank);
    Shown_ = 0;
    ShowError(std::runtime_error(Files_[I].Name + ": " + Files_[I].Error), [] {});
  }
  if ((Last || Failed) && !Counted_[I]) {
    Counted_[I] = true;
    ++Done_;
  }
}

void TSetProgress::Print(bool Changed) {
  if (!Changed && !Watched_)
    return;
  const double Seconds = std::chrono::duration<double>(TClock::now() - Start_).count();
  double Share = Total_ > 0 ? static_cast<double>(FramesDone_) / static_cast<double>(Total_)
                            : static_cast<double>(Done_) / static_cast<double>(Runnable_);
  Share = Done_ == Runnable_ ? 1.0 : std::min(Share, 0.999);
  std::string Line = "\rFiles " + std::to_string(Done_) + " of " + std::to_string(Runnable_) +
                     " | " + FormatFixed(Share * 100, 6) + "% | ";
  if (Share >= 1) {
    Line += "done";
  } else if (Share > 0.01) {
    const std::chrono::duration<double> Left(Seconds * (1 - Share) / Share);
    Line += FormatElapsed(std::chrono::duration_cast<std::chrono::nanoseconds>(Left)).substr(0, 8) +
            " left";
  }
  Line += "    ";
  ConsoleWrite(Line);
  ConsoleFlush();
  Shown_ = Line.size() - 1;
}

void TSetProgress::Finish() {
  ConsoleWrite("\r\nProcessing time: " + FormatElapsed(TClock::now() - Start_) + "\r\n\r\n");
}

// Runs Work(I) for each index of Todo on one worker a core, while this thread prints the progress
// and each file's end as it comes. Last: the work is the file's last step. Work fails a file by
// its error row and never throws (Guarded): nothing may leave a worker thread.
void OnWorkers(const std::vector<std::size_t>& Todo, const std::function<void(std::size_t)>& Work,
               TSetProgress& Progress, bool Last) {
  std::atomic<std::size_t> Next{0};
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::size_t> Ended; // files whose work ended since this thread last looked
  std::vector<std::size_t> Now;   // those this thread takes
  // Room for every file at once: a worker's push never allocates.
  Ended.reserve(Todo.size());
  Now.reserve(Todo.size());
  const auto Worker = [&]() noexcept {
    for (std::size_t K; (K = Next++) < Todo.size();) {
      Work(Todo[K]);
      const std::lock_guard<std::mutex> Guard(Lock);
      Ended.push_back(Todo[K]);
      Changed.notify_one();
    }
  };
  std::vector<std::thread> Threads;
  const std::size_t Workers = std::min<std::size_t>(Todo.size(), FolderWorkers());
  Threads.reserve(Workers);
  try {
    for (std::size_t W = 0; W < Workers; ++W)
      Threads.emplace_back(Worker);
  } catch (const std::system_error&) {
    // No more threads to be had: those started take every file; without any, this thread does.
    if (Threads.empty())
      Worker();
  }
  for (std::size_t Seen = 0; Seen < Todo.size();) {
    Now.clear();
    {
      std::unique_lock<std::mutex> Guard(Lock);
      Changed.wait_for(Guard, std::chrono::milliseconds(250), [&] { return !Ended.empty(); });
      Now.swap(Ended);
    }
    // A line for each file that ended, so that every count shows.
    for (std::size_t I : Now) {
      Progress.Ended(I, Last);
      Progress.Print(true);
    }
    Seen += Now.size();
    if (Now.empty())
      Progress.Print(false);
  }
  for (std::thread& T : Threads)
    T.join();
}

} // namespace ampliva
