#include "core/scheduler.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace core {

int available_cpus() {
#if defined(__EMSCRIPTEN__)
  // The explorer's WebAssembly has no threads: the calling thread alone.
  return 1;
#else
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#endif
}

namespace {

// The largest batch, whatever the count: a worker leaving at the
// process's exit does so between batches, so none should run for long.
constexpr std::int64_t MAX_BATCH = 1024;

// The largest batch of a job of n items on `threads` threads: a
// sixteenth of each thread's share, so that the threads finish together.
std::int64_t batch_cap(std::int64_t n, int threads) {
  return std::clamp<std::int64_t>(n / (16 * threads), 1, MAX_BATCH);
}

// What the threads of one job share. The caller and every helper that
// joins hold it, so a helper late to leave never keeps the caller waiting:
// the caller waits only for the batches that are claimed and not yet done.
struct Job {
  std::int64_t n = 0;
  int threads = 1;       // the caller and at most threads - 1 helpers
  std::int64_t cap = 1;  // the largest batch
  // The caller's; called only for claimed items below the limit, all of
  // which have returned when the caller does.
  const std::function<void(std::int64_t)>* item = nullptr;

  std::atomic<std::int64_t> next{0};   // the next index to claim
  std::atomic<std::int64_t> limit{0};  // nothing from here on is started
  // Batches being claimed or run. Raised before the counter `next` is
  // read, so that once the caller has found nothing left to claim and
  // this at 0, no item of the job runs again.
  std::atomic<int> outstanding{0};

  // For the ordered hand-back: finished[i] once item i has returned (the
  // caller's array, written only by the thread that runs item i).
  std::atomic<unsigned char>* finished = nullptr;
  // The caller's cancel check, or null; asked on the calling thread only.
  const std::function<bool()>* cancel = nullptr;
  // Items returned, counted only in a job with a cancel check and no
  // hand-back, so that its caller wakes to ask the check again.
  std::atomic<std::int64_t> returned{0};
  // The caller sleeps until an item finishes or the last batch is done.
  std::atomic<bool> caller_waiting{false};

  int helpers = 0;       // helpers that joined, under the pool's jobs_lock_
  bool offered = false;  // posted to the idle workers

  std::mutex failure_mutex;
  std::int64_t failed_at = -1;  // the lowest failing index
  std::exception_ptr error;

  bool has_work() const {
    return next.load(std::memory_order_relaxed) < limit.load(std::memory_order_relaxed);
  }

  void lower_limit(std::int64_t i) {
    std::int64_t cur = limit.load(std::memory_order_relaxed);
    while (i < cur && !limit.compare_exchange_weak(cur, i, std::memory_order_seq_cst)) {
    }
  }

  // Every index below i has been claimed (claims go in increasing order)
  // and will run, so the lowest failure is the one kept.
  void fail(std::int64_t i, std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(failure_mutex);
    if (failed_at < 0 || i < failed_at) {
      failed_at = i;
      error = std::move(e);
    }
    lower_limit(i);
  }
};

// Worker w (0, 1, ...) keeps to one CPU of those it may run on: the
// (w + 1)-th, so that the first is left to the thread that starts jobs,
// which stays free to move. Workers woken together for a job then start
// on CPUs of their own at once, instead of sharing one until the kernel
// spreads them (which costs a job of a few milliseconds much of its time).
// Beyond as many workers as CPUs, they take them again in turn.
void pin_worker([[maybe_unused]] int w) {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  const int n = CPU_COUNT(&allowed);
  if (n <= 1) return;
  int target = (w + 1) % n;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (!CPU_ISSET(c, &allowed) || target-- > 0) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(c, &one);
    // Where the CPU cannot be had, the worker keeps the mask it has.
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    return;
  }
#endif
}

// How long a caller spins for the last batches of its job before it
// sleeps: about what a wake-up costs.
constexpr std::chrono::microseconds SPIN{50};

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// A lock for the few instructions of offering, finding and taking back a
// job. It never sleeps: workers woken together all take it at once, and a
// lock that puts them to sleep in turn would pass it on at one wake-up
// each.
class SpinLock {
 public:
  void lock() {
    for (int k = 0; locked_.exchange(true, std::memory_order_acquire);) {
      while (locked_.load(std::memory_order_relaxed)) {
        if (++k % 256 == 0) {
          std::this_thread::yield();
        } else {
          relax();
        }
      }
    }
  }
  void unlock() { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
};

}  // namespace

class Pool {
 public:
  explicit Pool(ThreadStarter start) : start_(std::move(start)) {}
  ~Pool() { stop(); }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Starts workers until there are `wanted`, as far as threads can be had;
  // returns how many of them there are (at most `wanted`).
  int reserve(int wanted) {
    if (wanted <= 0) return 0;
    if (count_.load(std::memory_order_acquire) >= wanted) return wanted;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_.load(std::memory_order_relaxed)) return 0;
    workers_.reserve(static_cast<std::size_t>(wanted));
    while (static_cast<int>(workers_.size()) < wanted) {
      try {
        const int w = static_cast<int>(workers_.size());
        std::function<void()> loop = [this, w] {
          pin_worker(w);
          worker_loop();
        };
        workers_.push_back(start_ ? start_(std::move(loop)) : std::thread(std::move(loop)));
      } catch (const std::system_error&) {
        // No more threads to be had: those started share the work.
        break;
      }
      count_.store(static_cast<int>(workers_.size()), std::memory_order_release);
    }
    return std::min(wanted, static_cast<int>(workers_.size()));
  }

  // Runs the job on the calling thread and the helpers it can use; with
  // `done`, hands the items back in order. Returns when every item that
  // was started has returned.
  void execute(const std::shared_ptr<Job>& job, const std::function<void(int)>* done) {
    const int wanted = static_cast<int>(std::min<std::int64_t>(job->threads - 1, job->n - 1));
    if (wanted > 0) {
      job->offered = true;
      post(job, wanted);
    }
    std::exception_ptr failure;
    if (done == nullptr) {
      std::int64_t b, e;
      while (!stop_asked(*job, failure, false) && claim(*job, b, e)) {
        if (job->cancel == nullptr) {
          run_batch(*job, b, e);
        } else {
          // The check is asked before every item this thread takes.
          for (std::int64_t i = b; i < e && (i == b || !stop_asked(*job, failure, true)); ++i) {
            run_batch(*job, i, i + 1);
          }
        }
        batch_done(*job);
      }
      withdraw(*job);
      const auto settled = [&] { return job->outstanding.load(std::memory_order_seq_cst) == 0; };
      // With a cancel check the caller wakes for every item that returns,
      // to ask it again.
      while (job->cancel != nullptr && !failure && !settled()) {
        const std::int64_t seen = job->returned.load(std::memory_order_seq_cst);
        await(*job,
              [&] { return settled() || job->returned.load(std::memory_order_seq_cst) != seen; });
        stop_asked(*job, failure, false);
      }
      await(*job, settled);
    } else {
      failure = hand_back(*job, *done);
      withdraw(*job);
    }
    // Taken out of the job, so that a helper that lets the job go later
    // never releases the exception.
    std::exception_ptr error;
    {
      std::lock_guard<std::mutex> lock(job->failure_mutex);
      error = std::move(job->error);
    }
    if (!failure) failure = std::move(error);
    if (failure) std::rethrow_exception(failure);
  }

  // Stops the workers: each leaves its job after the batch in hand (the
  // job's caller does the rest) and ends; they are joined. Jobs run later
  // on their calling threads alone.
  void stop() {
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_.store(true, std::memory_order_relaxed);
      stop_claims_.store(true, std::memory_order_relaxed);
      workers.swap(workers_);
      count_.store(0, std::memory_order_release);
    }
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& t : workers) {
      // A worker cannot join itself (exit called from inside an item).
      if (t.get_id() == std::this_thread::get_id()) {
        t.detach();
      } else {
        t.join();
      }
    }
  }

  static Pool& shared();

  // In a child made by fork(), the parent's pools and their threads are
  // left behind, never touched again; kept in a list so that they stay
  // reachable memory rather than leaks.
  Pool* left_behind = nullptr;

 private:
  // Offers the job to the idle workers, waking as many as it can use.
  void post(const std::shared_ptr<Job>& job, int wanted) {
    {
      std::lock_guard<SpinLock> lock(jobs_lock_);
      jobs_.push_back(job);
    }
    generation_.fetch_add(1, std::memory_order_release);
    if (wanted >= idle_.load(std::memory_order_relaxed)) {
      generation_.notify_all();
    } else {
      for (int k = 0; k < wanted; ++k) generation_.notify_one();
    }
  }

  // Takes the offer back once nothing is left to claim (again: nothing).
  void withdraw(Job& job) {
    if (!job.offered) return;
    std::lock_guard<SpinLock> lock(jobs_lock_);
    jobs_.erase(std::find_if(jobs_.begin(), jobs_.end(),
                             [&](const std::shared_ptr<Job>& j) { return j.get() == &job; }));
    job.offered = false;
  }

  // Wakes the job's caller if it sleeps. Paired with its store of
  // caller_waiting and its reading of the job (all sequentially
  // consistent): either it sees what this thread did, or this thread sees
  // it waiting.
  void wake_caller(Job& job) {
    if (job.caller_waiting.load(std::memory_order_seq_cst)) {
      { std::lock_guard<std::mutex> lock(mutex_); }
      settled_.notify_all();
    }
  }

  // The next batch [b, e) of the job: a quarter of each thread's share of
  // what is left, at most its cap, at least one item. The counter only
  // grows, so batches are handed out in increasing order. On true the
  // batch is outstanding until batch_done.
  bool claim(Job& job, std::int64_t& b, std::int64_t& e) {
    std::int64_t lim = job.limit.load(std::memory_order_seq_cst);
    const std::int64_t seen = job.next.load(std::memory_order_relaxed);
    if (seen >= lim) return false;
    const std::int64_t size =
        std::clamp<std::int64_t>((lim - seen) / (4 * job.threads), 1, job.cap);
    job.outstanding.fetch_add(1, std::memory_order_seq_cst);
    b = job.next.fetch_add(size, std::memory_order_seq_cst);
    lim = job.limit.load(std::memory_order_seq_cst);
    if (b >= lim) {
      // The caller may have seen this claim outstanding and gone to sleep.
      batch_done(job);
      return false;
    }
    e = std::min(b + size, job.n);
    return true;
  }

  // The caller's cancel check: true once the job is to stop, with `failure`
  // saying why (Cancelled, or what the check threw, or an earlier failure
  // of the caller's). Then no item is started any more; those in progress
  // finish. `holding`: the caller is inside a batch it claimed.
  bool stop_asked(Job& job, std::exception_ptr& failure, bool holding) {
    if (failure) return true;
    if (job.cancel == nullptr) return false;
    try {
      if ((*job.cancel)()) failure = std::make_exception_ptr(Cancelled());
    } catch (...) {
      failure = std::current_exception();
      if (!failure) {
        // Not a C++ exception that can be kept: the forced unwinding of a
        // thread being ended (as Python ends a thread that asks for the
        // GIL while the interpreter finishes), which must go on. The
        // items' data goes with this thread's frames, so the job stops
        // here and the thread ends only once no other thread runs an item
        // of it.
        job.lower_limit(0);
        if (holding) batch_done(job);
        withdraw(job);
        await(job, [&] { return job.outstanding.load(std::memory_order_seq_cst) == 0; });
        throw;
      }
    }
    if (failure) job.lower_limit(0);
    return failure != nullptr;
  }

  void batch_done(Job& job) {
    if (job.outstanding.fetch_sub(1, std::memory_order_seq_cst) == 1) wake_caller(job);
  }

  void run_batch(Job& job, std::int64_t b, std::int64_t e) {
    for (std::int64_t i = b; i < e; ++i) {
      if (i >= job.limit.load(std::memory_order_seq_cst)) return;
      try {
        (*job.item)(i);
      } catch (...) {
        job.fail(i, std::current_exception());
        return;
      }
      if (job.finished != nullptr) {
        job.finished[i].store(1, std::memory_order_seq_cst);
        wake_caller(job);
      } else if (job.cancel != nullptr) {
        job.returned.fetch_add(1, std::memory_order_seq_cst);
        wake_caller(job);
      }
    }
  }

  // The caller waits until ready(): it spins for a while, then sleeps.
  template <class Ready>
  void await(Job& job, const Ready& ready) {
    const auto until = std::chrono::steady_clock::now() + SPIN;
    for (int k = 1; !ready(); ++k) {
      relax();
      if (k % 64 == 0 && std::chrono::steady_clock::now() > until) {
        std::unique_lock<std::mutex> lock(mutex_);
        job.caller_waiting.store(true, std::memory_order_seq_cst);
        settled_.wait(lock, ready);
        job.caller_waiting.store(false, std::memory_order_relaxed);
        return;
      }
    }
  }

  // The caller's part of an ordered job: it computes batches and, between
  // items, hands back every item finished in order; with nothing left to
  // claim it waits until the next item in order is in.
  std::exception_ptr hand_back(Job& job, const std::function<void(int)>& done) {
    std::int64_t emitted = 0;
    std::exception_ptr failure;
    auto ready = [&] { return job.finished[emitted].load(std::memory_order_seq_cst) != 0; };
    auto settled = [&] { return job.outstanding.load(std::memory_order_seq_cst) == 0; };
    // False once done has thrown.
    auto give_back = [&] {
      if (failure) return false;
      while (emitted < job.n && ready()) {
        try {
          done(static_cast<int>(emitted));
        } catch (...) {
          failure = std::current_exception();
          job.lower_limit(emitted + 1);
          return false;
        }
        ++emitted;
      }
      return true;
    };
    bool claiming = true;
    // The cancel check is asked before each hand-back, which then takes
    // every item that has returned meanwhile, and before each item.
    while (!stop_asked(job, failure, false) && give_back() && emitted < job.n) {
      std::int64_t b, e;
      if (claiming && claim(job, b, e)) {
        for (std::int64_t i = b; i < e; ++i) {
          if (i > b && stop_asked(job, failure, true)) break;
          run_batch(job, i, i + 1);
          if (!give_back()) break;
        }
        batch_done(job);
        continue;
      }
      claiming = false;
      await(job, [&] { return ready() || settled(); });
      // Nothing is left to claim and no batch is outstanding: every item
      // below the limit has finished, so one not finished lies at or past
      // it.
      if (!ready() && settled()) break;
    }
    // After a failure of done, the batches of others still running.
    await(job, settled);
    return failure;
  }

  // A job that can take one more helper and has work left; under
  // jobs_lock_.
  std::shared_ptr<Job> open_job() {
    for (const std::shared_ptr<Job>& job : jobs_) {
      if (job->helpers < job->threads - 1 && job->has_work()) return job;
    }
    return nullptr;
  }

  void worker_loop() {
    for (;;) {
      // Read before looking for a job, so that a job offered after the
      // look changes it and ends the wait at once.
      const unsigned seen = generation_.load(std::memory_order_acquire);
      if (stopping_.load(std::memory_order_acquire)) return;
      std::shared_ptr<Job> job;
      {
        std::lock_guard<SpinLock> lock(jobs_lock_);
        job = open_job();
        if (job) ++job->helpers;
      }
      if (!job) {
        idle_.fetch_add(1, std::memory_order_relaxed);
        generation_.wait(seen, std::memory_order_acquire);
        idle_.fetch_sub(1, std::memory_order_relaxed);
        continue;
      }
      std::int64_t b, e;
      while (!stop_claims_.load(std::memory_order_relaxed) && claim(*job, b, e)) {
        run_batch(*job, b, e);
        batch_done(*job);
      }
    }
  }

  ThreadStarter start_;
  std::mutex mutex_;                 // workers_, and the callers' sleep
  std::condition_variable settled_;  // callers: an item or a batch finished
  // Idle workers sleep until this changes: a job was offered, or the end.
  std::atomic<unsigned> generation_{0};
  std::atomic<int> idle_{0};
  SpinLock jobs_lock_;
  std::vector<std::thread> workers_;
  std::atomic<int> count_{0};               // workers_.size(), read without the lock
  std::vector<std::shared_ptr<Job>> jobs_;  // jobs on offer, oldest first
  std::atomic<bool> stopping_{false};
  std::atomic<bool> stop_claims_{false};
};

namespace {

// The process's pool, made on first use and never freed, so that a job
// still running while the process exits finds it in place.
std::mutex shared_mutex;
std::atomic<Pool*> shared_pool{nullptr};
Pool* parents_pools = nullptr;

void before_fork() { shared_mutex.lock(); }
void after_fork_in_parent() { shared_mutex.unlock(); }
void after_fork_in_child() {
  if (Pool* parent = shared_pool.load(std::memory_order_relaxed)) {
    parent->left_behind = parents_pools;
    parents_pools = parent;
    shared_pool.store(nullptr, std::memory_order_relaxed);
  }
  shared_mutex.unlock();
}

void stop_shared_pool() {
  if (Pool* p = shared_pool.load(std::memory_order_acquire)) p->stop();
}

}  // namespace

Pool& Pool::shared() {
  if (Pool* p = shared_pool.load(std::memory_order_acquire)) return *p;
  std::lock_guard<std::mutex> lock(shared_mutex);
  static const bool hooked = [] {
    pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
    std::atexit(stop_shared_pool);
    return true;
  }();
  (void)hooked;
  Pool* p = shared_pool.load(std::memory_order_relaxed);
  if (p == nullptr) {
    p = new Pool({});
    shared_pool.store(p, std::memory_order_release);
  }
  return *p;
}

Scheduler::Scheduler(int threads) {
  if (threads <= 0) threads = available_cpus();
  threads_ = 1 + Pool::shared().reserve(threads - 1);
}

Scheduler::Scheduler(int threads, const ThreadStarter& start)
    : own_(std::make_unique<Pool>(start)) {
  if (threads <= 0) threads = available_cpus();
  threads_ = 1 + own_->reserve(threads - 1);
}

Scheduler::~Scheduler() = default;

Pool& Scheduler::pool() const {
  if (own_) return *own_;
  Pool& p = Pool::shared();
  // A child made by fork() starts its own workers on its first job.
  p.reserve(threads_ - 1);
  return p;
}

void Scheduler::for_each(std::int64_t n, const std::function<void(std::int64_t)>& f) const {
  if (n <= 0) return;
  const auto job = std::make_shared<Job>();
  job->n = n;
  job->threads = threads_;
  job->cap = batch_cap(n, threads_);
  job->item = &f;
  job->limit.store(n, std::memory_order_relaxed);
  if (cancel_) job->cancel = &cancel_;
  pool().execute(job, nullptr);
}

void Scheduler::run(int count, const std::function<void(int)>& work,
                    const std::function<void(int)>& done) const {
  if (count <= 0) return;
  const std::function<void(std::int64_t)> item = [&work](std::int64_t i) {
    work(static_cast<int>(i));
  };
  if (!done) {
    for_each(count, item);
    return;
  }
  std::unique_ptr<std::atomic<unsigned char>[]> finished(
      new std::atomic<unsigned char>[static_cast<std::size_t>(count)]());
  const auto job = std::make_shared<Job>();
  job->n = count;
  job->threads = threads_;
  job->cap = batch_cap(count, threads_);
  job->item = &item;
  job->finished = finished.get();
  job->limit.store(count, std::memory_order_relaxed);
  if (cancel_) job->cancel = &cancel_;
  pool().execute(job, &done);
}

void parallel_for(std::int64_t n, int threads, const std::function<void(std::int64_t)>& f) {
  Scheduler(threads).for_each(n, f);
}

}  // namespace core
