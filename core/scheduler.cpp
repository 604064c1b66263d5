#include "core/scheduler.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace core {

int available_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// The largest batch, whatever the count: a stop, or a cancel, is seen
// between batches, so none should run for long.
constexpr std::int64_t MAX_BATCH = 1024;

// The largest batch of a job of n items on `threads` threads: a
// sixteenth of each thread's share, so that the threads finish together.
std::int64_t batch_cap(std::int64_t n, int threads) {
  return std::clamp<std::int64_t>(n / (16 * threads), 1, MAX_BATCH);
}

// What the threads of one job share. It lives on the calling thread's
// stack; a helper touches it only between joining and leaving, both under
// the pool's lock, and the caller does not return before every helper has
// left.
struct Job {
  std::int64_t n = 0;
  int threads = 1;       // the caller and at most threads - 1 helpers
  std::int64_t cap = 1;  // the largest batch
  const std::function<void(std::int64_t)>* item = nullptr;

  std::atomic<std::int64_t> next{0};   // the next index to claim
  std::atomic<std::int64_t> limit{0};  // nothing from here on is started

  // For the ordered hand-back: finished[i] once item i has returned, and
  // whether the caller sleeps until one has.
  std::atomic<unsigned char>* finished = nullptr;
  std::atomic<bool> caller_waiting{false};

  // Under the pool's lock.
  int helpers = 0;  // helpers that joined
  int active = 0;   // helpers inside the job now

  std::mutex failure_mutex;
  std::int64_t failed_at = -1;  // the lowest failing index
  std::exception_ptr error;

  bool has_work() const {
    return next.load(std::memory_order_relaxed) < limit.load(std::memory_order_relaxed);
  }

  // The next batch [b, e): a quarter of each thread's share of what is
  // left, at most `cap`, at least one item. The counter only grows, so
  // batches are handed out in increasing order; the limit is read before,
  // and again before every item.
  bool claim(std::int64_t& b, std::int64_t& e) {
    const std::int64_t lim = limit.load(std::memory_order_acquire);
    const std::int64_t seen = next.load(std::memory_order_relaxed);
    if (seen >= lim) return false;
    const std::int64_t size = std::clamp<std::int64_t>((lim - seen) / (4 * threads), 1, cap);
    b = next.fetch_add(size, std::memory_order_relaxed);
    if (b >= lim) return false;
    e = std::min(b + size, n);
    return true;
  }

  void lower_limit(std::int64_t i) {
    std::int64_t cur = limit.load(std::memory_order_relaxed);
    while (i < cur && !limit.compare_exchange_weak(cur, i, std::memory_order_release)) {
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
    if (stopping_) return 0;
    workers_.reserve(static_cast<std::size_t>(wanted));
    while (static_cast<int>(workers_.size()) < wanted) {
      try {
        std::function<void()> loop = [this] { worker_loop(); };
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
  // `done`, hands the items back in order. Returns when every item in
  // progress has finished and every helper has left.
  void execute(Job& job, const std::function<void(int)>* done) {
    const int wanted = static_cast<int>(std::min<std::int64_t>(job.threads - 1, job.n - 1));
    if (wanted > 0) post(job, wanted);
    std::exception_ptr failure;
    if (done == nullptr) {
      std::int64_t b, e;
      while (job.claim(b, e)) run_batch(job, b, e);
    } else {
      failure = hand_back(job, *done);
    }
    if (wanted > 0) close(job);
    if (!failure && job.failed_at >= 0) failure = job.error;
    if (failure) std::rethrow_exception(failure);
  }

  // Stops the workers: each leaves its job after the batch in hand (the
  // job's caller does the rest) and ends; they are joined. Jobs run later
  // on their calling threads alone.
  void stop() {
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      stop_claims_.store(true, std::memory_order_relaxed);
      workers.swap(workers_);
      count_.store(0, std::memory_order_release);
    }
    wake_.notify_all();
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
  void post(Job& job, int wanted) {
    bool all;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(&job);
      all = wanted >= idle_;
    }
    if (all) {
      wake_.notify_all();
    } else {
      for (int k = 0; k < wanted; ++k) wake_.notify_one();
    }
  }

  // Withdraws the offer and waits for the helpers still inside.
  void close(Job& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    settled_.wait(lock, [&] { return job.active == 0; });
  }

  void run_batch(Job& job, std::int64_t b, std::int64_t e) {
    for (std::int64_t i = b; i < e; ++i) {
      if (i >= job.limit.load(std::memory_order_relaxed)) return;
      try {
        (*job.item)(i);
      } catch (...) {
        job.fail(i, std::current_exception());
        return;
      }
      if (job.finished != nullptr) {
        // Paired with the caller's store of caller_waiting and its load of
        // finished (all sequentially consistent): either it sees this
        // item, or this thread sees it waiting and wakes it.
        job.finished[i].store(1, std::memory_order_seq_cst);
        if (job.caller_waiting.load(std::memory_order_seq_cst)) {
          { std::lock_guard<std::mutex> lock(mutex_); }
          settled_.notify_all();
        }
      }
    }
  }

  // The caller's part of an ordered job: it computes batches and, between
  // items, hands back every item finished in order; with nothing left to
  // claim it sleeps until the next item in order is in.
  std::exception_ptr hand_back(Job& job, const std::function<void(int)>& done) {
    std::int64_t emitted = 0;
    std::exception_ptr failure;
    auto ready = [&] { return job.finished[emitted].load(std::memory_order_seq_cst) != 0; };
    // False once done has thrown.
    auto give_back = [&] {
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
    for (;;) {
      if (!give_back() || emitted >= job.n) return failure;
      std::int64_t b, e;
      if (job.claim(b, e)) {
        for (std::int64_t i = b; i < e; ++i) {
          run_batch(job, i, i + 1);
          if (!give_back()) return failure;
        }
        continue;
      }
      std::unique_lock<std::mutex> lock(mutex_);
      job.caller_waiting.store(true, std::memory_order_seq_cst);
      settled_.wait(lock, [&] { return ready() || job.active == 0; });
      job.caller_waiting.store(false, std::memory_order_relaxed);
      // Nothing is left to claim and no helper is inside: every item below
      // the limit has finished, so one not finished lies at or past it.
      if (!ready() && job.active == 0) return failure;
    }
  }

  // A job that can take one more helper and has work left; under mutex_.
  Job* open_job() {
    for (Job* job : jobs_) {
      if (job->helpers < job->threads - 1 && job->has_work()) return job;
    }
    return nullptr;
  }

  void worker_loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (stopping_) return;
      Job* job = open_job();
      if (job == nullptr) {
        ++idle_;
        wake_.wait(lock);
        --idle_;
        continue;
      }
      ++job->helpers;
      ++job->active;
      lock.unlock();
      std::int64_t b, e;
      while (!stop_claims_.load(std::memory_order_relaxed) && job->claim(b, e)) {
        run_batch(*job, b, e);
      }
      lock.lock();
      // The job is not touched again once the lock is released.
      if (--job->active == 0) settled_.notify_all();
    }
  }

  ThreadStarter start_;
  std::mutex mutex_;
  std::condition_variable wake_;     // idle workers: a job was offered, or the end
  std::condition_variable settled_;  // callers: an item finished, or a helper left
  std::vector<std::thread> workers_;
  std::atomic<int> count_{0};  // workers_.size(), read without the lock
  std::vector<Job*> jobs_;     // jobs on offer, oldest first
  int idle_ = 0;
  bool stopping_ = false;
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
  Job job;
  job.n = n;
  job.threads = threads_;
  job.cap = batch_cap(n, threads_);
  job.item = &f;
  job.limit.store(n, std::memory_order_relaxed);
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
  Job job;
  job.n = count;
  job.threads = threads_;
  job.cap = batch_cap(count, threads_);
  job.item = &item;
  job.finished = finished.get();
  job.limit.store(count, std::memory_order_relaxed);
  pool().execute(job, &done);
}

void parallel_for(std::int64_t n, int threads, const std::function<void(std::int64_t)>& f) {
  Scheduler(threads).for_each(n, f);
}

}  // namespace core
