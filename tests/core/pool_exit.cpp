// A process whose pool is busy with another thread's long job when main
// returns: it must end at once, with the status main returned, rather
// than wait for the job (which would take minutes) or crash on a pool
// that is gone.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "core/scheduler.h"

namespace {

// Outside main's frame: the long job goes on writing it after main has
// returned, while exit() reuses that frame's stack for the atexit handlers.
std::atomic<bool> started{false};

}  // namespace

int main() {
  std::atomic<int> sum{0};
  core::parallel_for(1000, 0, [&](std::int64_t i) { sum += static_cast<int>(i % 7); });
  if (sum != 2997) {
    std::fprintf(stderr, "wrong sum %d\n", sum.load());
    return 1;
  }
  std::thread([] {
    core::parallel_for(1000000, 0, [](std::int64_t) {
      started = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }).detach();
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}
