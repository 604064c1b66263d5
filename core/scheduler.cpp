#include "core/scheduler.h"

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace core {

int available_cpus() {
#ifdef __EMSCRIPTEN__
  // The explorer's WebAssembly has no threads: the calling thread alone.
  return 1;
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#endif
}

Scheduler::Scheduler(int threads, const ThreadStarter& start) {
  if (threads <= 0) threads = available_cpus();
  workers_.reserve(static_cast<std::size_t>(threads - 1));
  for (int w = 1; w < threads; ++w) {
    try {
      std::function<void()> loop = [this] { worker_loop(); };
      workers_.push_back(start ? start(std::move(loop)) : std::thread(std::move(loop)));
    } catch (const std::system_error&) {
      // No more threads to be had: those started share the work.
      break;
    }
  }
}

Scheduler::~Scheduler() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : workers_) t.join();
}

bool Scheduler::claim(int& i) {
  if (work_ == nullptr || next_ >= limit_) return false;
  i = next_++;
  ++in_flight_;
  return true;
}

void Scheduler::finish(int i, std::exception_ptr error) {
  --in_flight_;
  finished_[static_cast<std::size_t>(i)] = 1;
  if (error) {
    // Indices are handed out in order, so every index below i has been
    // started and will report: the lowest failure is the one kept.
    limit_ = std::min(limit_, i);
    if (failed_at_ < 0 || i < failed_at_) {
      failed_at_ = i;
      error_ = error;
    }
  }
}

void Scheduler::compute(const std::function<void(int)>& work, int i,
                        std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  std::exception_ptr error;
  try {
    work(i);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  finish(i, error);
}

void Scheduler::worker_loop() {
  unsigned long seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    int i;
    while (claim(i)) {
      compute(*work_, i, lock);
      item_done_.notify_all();
    }
  }
}

void Scheduler::run(int count, const std::function<void(int)>& work,
                    const std::function<void(int)>& done) {
  if (count <= 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  work_ = &work;
  next_ = 0;
  limit_ = count;
  in_flight_ = 0;
  finished_.assign(static_cast<std::size_t>(count), 0);
  failed_at_ = -1;
  error_ = nullptr;
  ++generation_;
  lock.unlock();
  work_ready_.notify_all();
  lock.lock();

  std::exception_ptr failure;
  int emitted = 0;
  for (;;) {
    // Asked before the hand-back, which looks again under the lock for
    // the items that finished meanwhile.
    if (!failure && cancel_ && emitted < limit_) {
      lock.unlock();
      try {
        if (cancel_()) failure = std::make_exception_ptr(Cancelled());
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      // Nothing more is handed out; what is in progress finishes.
      if (failure) limit_ = std::min(limit_, next_);
    }
    // Hand back, in order, every item finished so far.
    while (!failure && emitted < limit_ && finished_[static_cast<std::size_t>(emitted)]) {
      lock.unlock();
      try {
        if (done) done(emitted);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) limit_ = std::min(limit_, emitted + 1);
      ++emitted;
    }
    if (next_ >= limit_ && in_flight_ == 0 && (failure || emitted >= limit_)) break;
    int i;
    if (!failure && claim(i)) {
      // The calling thread takes its share of the items too.
      compute(work, i, lock);
      continue;
    }
    item_done_.wait(lock);
  }
  work_ = nullptr;
  if (!failure && failed_at_ >= 0) failure = error_;
  error_ = nullptr;
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace core
