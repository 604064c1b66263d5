// The one scheduler of the suite: a pool of worker threads kept for the
// whole process, shared by every sweep, matrix fill and integral, that
// computes the items 0 .. n - 1 of a job, each item whole on one thread.
// Because an item never depends on which thread computed it, the results
// are the same bits on any number of threads.
//
// How a job runs. The thread that calls run or for_each takes part in its
// own job; helpers of the pool join it, up to the job's thread count. Work
// is claimed in batches of consecutive indices from one atomic counter, in
// increasing order: large batches while much is left, shrinking to single
// items at the end, so that fine items (a few microseconds) do not pay a
// claim each and coarse ones still finish together. A job wakes only the
// helpers it can use: a job of one item runs on the calling thread alone,
// at the cost of a plain call.
//
// Several jobs may run at once (calls from several threads, or a job
// started inside an item of another): each caller can always finish its
// own job alone, so none waits on a thread that waits on it. A caller
// waits only for the batches others have claimed, never for a helper that
// was woken too late to find work.
//
// Stopping early. Every item is started only below the job's limit, the
// index from which nothing more is started; a failure at index i lowers the
// limit to i, and a cancel (set_cancel) lowers it to 0. Each thread looks
// at the limit before each item, so a stop waits only for the items in
// progress, not for the rest of their batches.
//
// Process life. The workers start when first needed and sleep when idle.
// At exit they are stopped and joined (a job still running then finishes
// on its calling thread). A child made by fork() has none of its parent's
// threads: its first job starts a pool of its own, and the parent's is left
// untouched.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace core {

// CPUs this process may run on (its affinity mask, so `taskset -c 0` gives
// 1), at least 1.
int available_cpus();

// Starts one worker thread. The default is std::thread; tests hand in one
// that fails, as a system out of threads would.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

class Pool;

// What run() and for_each() throw when their cancel check asks them to stop.
struct Cancelled : std::exception {
  const char* what() const noexcept override { return "the work was cancelled"; }
};

class Scheduler {
 public:
  // `threads` counts the calling thread too; 0 or less takes
  // available_cpus(). The workers are those of the process's pool, started
  // here if there are not yet enough of them. A worker that cannot be
  // started (std::system_error) is left out: the threads that did start
  // share its work.
  explicit Scheduler(int threads = 0);
  // The same with a pool of this scheduler's own, its workers started by
  // `start` and joined when the scheduler ends (for tests; it does not
  // follow a fork()).
  Scheduler(int threads, const ThreadStarter& start);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // The threads that take part in a job, the calling thread included.
  int threads() const { return threads_; }

  // Calls f(i) once for every i in 0 .. n - 1, on up to threads() threads,
  // in batches. When f throws, the exception of the lowest failing index
  // is rethrown once the items in progress have finished; no index is
  // started once a failure is seen, and every index below the failing one
  // has run.
  void for_each(std::int64_t n, const std::function<void(std::int64_t)>& f) const;

  // As for_each, and done(i) on the calling thread for i = 0, 1, ... in
  // order, each as soon as work(0) .. work(i) have returned. When work
  // throws, done has been called for every index below the lowest failing
  // one when that exception is rethrown. An exception from done ends the
  // job the same way. Either way every item in progress has finished, and
  // no thread touches `work` again, when run returns or throws.
  void run(int count, const std::function<void(int)>& work,
           const std::function<void(int)>& done = {}) const;

  // A check for a caller that wants to be able to stop the work (Ctrl-C in
  // the Python module, a signal in the programs). While one is set, every
  // run() and for_each() of this scheduler calls it on the calling thread,
  // with no lock held, before each item that thread takes and each time it
  // wakes for a finished item, so at least once between two hand-backs.
  // When it returns true no item is started any more, done is called for no
  // further index, the items in progress finish, and the call throws
  // Cancelled. An exception from it ends the job as one from done does. An
  // empty function removes the check.
  void set_cancel(std::function<bool()> cancel) { cancel_ = std::move(cancel); }

 private:
  Pool& pool() const;

  std::unique_ptr<Pool> own_;  // null: the process's pool
  int threads_ = 1;
  std::function<bool()> cancel_;
};

// Runs f(i) for every i in [0, n) on up to `threads` threads (0: every CPU
// the process may use) of the process's pool, in batches, as
// Scheduler::for_each.
void parallel_for(std::int64_t n, int threads, const std::function<void(std::int64_t)>& f);

}  // namespace core
