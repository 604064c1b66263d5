// The one scheduler of the suite's sweeps: a set of worker threads kept for
// the whole run, that computes the items 0 .. count - 1 of a job, each item
// whole on one thread, and hands the results back in index order. Because an
// item never depends on which thread computed it, the results are the same
// on any number of threads.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace core {

// CPUs this process may run on (its affinity mask, so `taskset -c 0` gives
// 1), at least 1.
int available_cpus();

// Starts one worker thread. The default is std::thread; tests hand in one
// that fails, as a system out of threads would.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// What run() throws when its cancel check asks it to stop.
struct Cancelled : std::exception {
  const char* what() const noexcept override { return "the work was cancelled"; }
};

class Scheduler {
 public:
  // `threads` counts the calling thread too; 0 or less takes
  // available_cpus(). A worker that cannot be started (std::system_error)
  // is left out: the threads that did start share its work.
  explicit Scheduler(int threads = 0, const ThreadStarter& start = {});
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // The threads that take part in a job, the calling thread included.
  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls work(i) once for every i in 0 .. count - 1, on all threads, and
  // done(i) on the calling thread for i = 0, 1, ... in order, each as soon
  // as work(0) .. work(i) have returned. The indices are handed out in
  // increasing order. When work throws, the exception of the lowest failing
  // index is rethrown, after done has been called for every index below it;
  // no index is started once a failure is seen. An exception from done ends
  // the job the same way. Either way every item in progress has finished,
  // and no thread touches `work` again, when run returns or throws.
  void run(int count, const std::function<void(int)>& work,
           const std::function<void(int)>& done = {});

  // A check for a caller that wants to be able to stop the work (Ctrl-C in
  // the Python module, a signal in the programs). While one is set, every
  // run() calls it on the calling thread, with no lock held, before each
  // item that thread takes and each time it wakes for a finished item, so
  // at least once between two hand-backs. When it returns true no index is
  // handed out any more, done is called for no further index, the items in
  // progress finish, and run throws Cancelled. An exception from it ends the
  // job as one from done does. An empty function removes the check.
  void set_cancel(std::function<bool()> cancel) { cancel_ = std::move(cancel); }

 private:
  void worker_loop();
  // Takes the next index of the job under the lock; false when none is left.
  bool claim(int& i);
  // Records the end of item i (its exception, if any) under the lock.
  void finish(int i, std::exception_ptr error);
  // Runs work(i) with the lock released, then records its end.
  void compute(const std::function<void(int)>& work, int i, std::unique_lock<std::mutex>& lock);

  std::vector<std::thread> workers_;
  std::function<bool()> cancel_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // a job started, or the end
  std::condition_variable item_done_;   // an item finished
  bool stopping_ = false;

  // The job in progress (guarded by mutex_).
  const std::function<void(int)>* work_ = nullptr;
  unsigned long generation_ = 0;
  int next_ = 0;       // next index to hand out
  int limit_ = 0;      // no index from here on is handed out
  int in_flight_ = 0;  // items started and not yet finished
  std::vector<char> finished_;
  int failed_at_ = -1;  // lowest failing index
  std::exception_ptr error_;
};

}  // namespace core
