// A sign of life during long work: one line on standard error, redrawn a
// few times a second and erased when the work is done. It is drawn only
// when standard error is a terminal (and the run is not quiet), and never
// touches the console or the files: on a pipe or a file nothing is written.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace cli {

struct ProgressTiming {
  std::chrono::milliseconds delay{1000};  // work shorter than this shows nothing
  std::chrono::milliseconds period{250};  // between redraws
  int fd = 2;                             // the terminal to draw on
};

class Progress {
 public:
  // `what` names the work; `total` counts its items (0: not counted, the
  // line shows the time taken so far).
  Progress(std::string what, int total, const ProgressTiming& timing = {});
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One more item done; from any thread.
  void advance() { done_.fetch_add(1, std::memory_order_relaxed); }

  // The line as drawn now (without the erasing blanks).
  std::string text() const;

 private:
  void ticker();
  void draw();

  const std::string what_;
  const int total_;
  const ProgressTiming timing_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::atomic<int> done_{0};
  std::size_t drawn_ = 0;  // length of the line on the terminal
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

// The wait before a sweep's line appears, and before the set-up's (which
// is shown at once: it is the first long silence of a run).
inline constexpr std::chrono::milliseconds SWEEP_DELAY{1000};
inline constexpr std::chrono::milliseconds SET_UP_DELAY{0};

}  // namespace cli
