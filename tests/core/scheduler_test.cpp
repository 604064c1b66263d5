// The scheduler: every index once, the results and the order of the
// hand-back independent of the thread count, failures reported by their
// lowest index, and a worker that cannot start leaves the others to finish.
// Its pool is the process's: jobs from several threads and jobs inside
// jobs share it, a job keeps to its thread count, schedulers made again
// and again start no more threads, and a forked child computes on its own.
#include "core/scheduler.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/child.h"

namespace {

// A small computation whose result depends only on its index.
double item(int i) {
  double s = 0;
  for (int k = 1; k <= 200 + i % 17; ++k) s += std::sin(i * 0.37 + k) / k;
  return s;
}

TEST(Scheduler, EveryIndexOnceInOrderOnAnyThreadCount) {
  constexpr int COUNT = 1001;
  std::vector<double> serial(COUNT);
  for (int i = 0; i < COUNT; ++i) serial[i] = item(i);
  for (int threads : {1, 2, 3, 15, 64}) {
    SCOPED_TRACE(threads);
    core::Scheduler s(threads);
    EXPECT_EQ(s.threads(), threads);
    std::vector<std::atomic<int>> calls(COUNT);
    std::vector<double> out(COUNT, -1.0);
    std::vector<int> handed;
    s.run(
        COUNT,
        [&](int i) {
          ++calls[i];
          out[i] = item(i);
        },
        [&](int i) {
          // Handed back on the calling thread, in order, after its work.
          EXPECT_EQ(out[i], serial[i]);
          handed.push_back(i);
        });
    for (int i = 0; i < COUNT; ++i) ASSERT_EQ(calls[i].load(), 1) << i;
    EXPECT_EQ(out, serial);
    ASSERT_EQ(handed.size(), static_cast<std::size_t>(COUNT));
    for (int i = 0; i < COUNT; ++i) ASSERT_EQ(handed[i], i);
  }
}

TEST(Scheduler, ForEachTakesEveryIndexOnceInBatches) {
  // Counts around the batch sizes: fewer items than threads, one each,
  // and many per thread, where batches shrink towards the end.
  for (int threads : {1, 2, 7, 15}) {
    for (std::int64_t n : {1, 2, 14, 15, 16, 1000, 100003}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(n) + " items");
      std::vector<std::atomic<int>> calls(static_cast<std::size_t>(n));
      core::parallel_for(n, threads, [&](std::int64_t i) { ++calls[i]; });
      for (std::int64_t i = 0; i < n; ++i) ASSERT_EQ(calls[i].load(), 1) << i;
    }
  }
}

TEST(Scheduler, OneSetOfThreadsServesManyJobs) {
  core::Scheduler s(4);
  long total = 0;
  for (int job = 0; job <= 300; ++job) {
    std::vector<int> out(job, 0);
    s.run(job, [&](int i) { out[i] = i + job; });
    for (int v : out) total += v;
  }
  long want = 0;
  for (int job = 0; job <= 300; ++job) {
    for (int i = 0; i < job; ++i) want += i + job;
  }
  EXPECT_EQ(total, want);
}

TEST(Scheduler, TheLowestFailingIndexIsReported) {
  for (int threads : {1, 3, 15}) {
    SCOPED_TRACE(threads);
    core::Scheduler s(threads);
    // Without a hand-back: every index below the failure has run.
    std::vector<std::atomic<int>> ran(200);
    try {
      s.for_each(200, [&](std::int64_t i) {
        if (i == 120 || i == 57 || i == 199) throw std::runtime_error(std::to_string(i));
        ++ran[i];
      });
      FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "57");
    }
    for (int i = 0; i < 57; ++i) ASSERT_EQ(ran[i].load(), 1) << i;
    std::vector<int> handed;
    try {
      s.run(
          200,
          [](int i) {
            if (i == 120 || i == 57 || i == 199) throw std::runtime_error(std::to_string(i));
          },
          [&](int i) { handed.push_back(i); });
      FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "57");
    }
    // Every index below the failure was handed back, none after it.
    ASSERT_EQ(handed.size(), 57u);
    for (int i = 0; i < 57; ++i) EXPECT_EQ(handed[i], i);
    // The scheduler is usable again.
    int sum = 0;
    s.run(
        10, [](int) {}, [&](int i) { sum += i; });
    EXPECT_EQ(sum, 45);
  }
}

TEST(Scheduler, AFailureInTheHandBackEndsTheJob) {
  core::Scheduler s(4);
  std::atomic<int> started{0}, in_flight{0};
  int handed = 0, tries_of_3 = 0;
  EXPECT_THROW(s.run(
                   500,
                   [&](int) {
                     ++started;
                     ++in_flight;
                     std::this_thread::sleep_for(std::chrono::microseconds(200));
                     --in_flight;
                   },
                   [&](int i) {
                     if (i == 3) {
                       ++tries_of_3;
                       throw std::logic_error("listing full");
                     }
                     ++handed;
                   }),
               std::logic_error);
  EXPECT_EQ(handed, 3);
  EXPECT_EQ(tries_of_3, 1);
  // No item is still running once run has thrown, and the rest was not
  // started.
  EXPECT_EQ(in_flight.load(), 0);
  EXPECT_LT(started.load(), 500);
}

// A cancel check that never stops the job changes nothing, however often
// it runs and however long it takes: every item is handed back, in order,
// on the calling thread, which alone is asked.
TEST(SchedulerCancel, ACheckThatNeverStopsChangesNothing) {
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    core::Scheduler s(threads);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> asked{0}, asked_elsewhere{0};
    s.set_cancel([&] {
      ++asked;
      if (std::this_thread::get_id() != caller) ++asked_elsewhere;
      // Slow enough for items to finish while it runs.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      return false;
    });
    constexpr int COUNT = 600;
    std::vector<double> out(COUNT, -1.0);
    std::vector<int> handed;
    s.run(
        COUNT, [&](int i) { out[i] = item(i); }, [&](int i) { handed.push_back(i); });
    ASSERT_EQ(handed.size(), static_cast<std::size_t>(COUNT));
    for (int i = 0; i < COUNT; ++i) ASSERT_EQ(handed[i], i);
    for (int i = 0; i < COUNT; ++i) ASSERT_EQ(out[i], item(i));
    EXPECT_GT(asked.load(), 0);
    EXPECT_EQ(asked_elsewhere.load(), 0);
  }
}

// Once the check says stop (or throws), nothing more is handed out or handed
// back, what is running finishes, and run throws: Cancelled, or the check's
// own exception. The scheduler serves the next job.
TEST(SchedulerCancel, ACheckThatStopsEndsTheJob) {
  for (bool throws : {false, true}) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::to_string(threads) + (throws ? " threads, throwing" : " threads"));
      core::Scheduler s(threads);
      std::atomic<int> started{0}, in_flight{0};
      int handed = 0, handed_when_stopped = -1;
      s.set_cancel([&] {
        if (handed < 20) return false;
        handed_when_stopped = handed;
        if (throws) throw std::runtime_error("stop");
        return true;
      });
      const auto job = [&] {
        s.run(
            2000,
            [&](int) {
              ++started;
              ++in_flight;
              std::this_thread::sleep_for(std::chrono::microseconds(100));
              --in_flight;
            },
            [&](int) { ++handed; });
      };
      if (throws) {
        EXPECT_THROW(job(), std::runtime_error);
      } else {
        EXPECT_THROW(job(), core::Cancelled);
      }
      EXPECT_EQ(handed_when_stopped, handed) << "handed back after the stop";
      EXPECT_EQ(in_flight.load(), 0);
      EXPECT_LT(started.load(), 2000);
      s.set_cancel({});
      int sum = 0;
      s.run(
          10, [](int) {}, [&](int i) { sum += i; });
      EXPECT_EQ(sum, 45);
    }
  }
}

// Without a hand-back the check is asked all the same, before the
// caller's items and as the others' items return: a stop leaves the rest
// unstarted and waits only for the items in progress.
TEST(SchedulerCancel, AJobWithoutAHandBackStopsToo) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    core::Scheduler s(threads);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> started{0}, in_flight{0}, asked_elsewhere{0};
    s.set_cancel([&] {
      if (std::this_thread::get_id() != caller) ++asked_elsewhere;
      return started.load() >= 20;
    });
    EXPECT_THROW(s.for_each(2000,
                            [&](std::int64_t) {
                              ++started;
                              ++in_flight;
                              std::this_thread::sleep_for(std::chrono::microseconds(100));
                              --in_flight;
                            }),
                 core::Cancelled);
    EXPECT_EQ(in_flight.load(), 0);
    EXPECT_LT(started.load(), 2000);
    EXPECT_EQ(asked_elsewhere.load(), 0);
  }
}

// A calling thread ended inside the check (pthread_exit, as Python ends a
// daemon thread that asks for the GIL at the interpreter's end) stops its
// job, and ends only once no other thread runs an item of it: the items'
// data goes with its frames.
TEST(SchedulerCancel, ACallerEndedInsideTheCheckOutlivesItsItems) {
  std::atomic<int> started{0}, in_flight{0};
  std::atomic<bool> returned{false};
  std::thread([&] {
    core::Scheduler s(4);
    std::vector<int> out(2000, 0);
    s.set_cancel([&] {
      if (started.load() >= 20) pthread_exit(nullptr);
      return false;
    });
    s.run(2000, [&](int i) {
      ++started;
      ++in_flight;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      out[i] = 1;
      --in_flight;
    });
    returned = true;
  }).join();
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(in_flight.load(), 0);
  EXPECT_LT(started.load(), 2000);
  // The pool serves the next job.
  std::vector<int> out(100, 0);
  core::parallel_for(100, 4, [&](std::int64_t i) { out[i] = 1; });
  EXPECT_EQ(out, std::vector<int>(100, 1));
}

TEST(Scheduler, AWorkerThatCannotStartLeavesTheOthersTheWork) {
  int attempts = 0;
  core::ThreadStarter starter = [&](std::function<void()> loop) {
    if (++attempts >= 3) throw std::system_error(EAGAIN, std::generic_category(), "no threads");
    return std::thread(std::move(loop));
  };
  core::Scheduler s(8, starter);
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(s.threads(), 3);  // the caller and the two that started
  std::vector<double> out(300);
  s.run(300, [&](int i) { out[i] = item(i); });
  for (int i = 0; i < 300; ++i) ASSERT_EQ(out[i], item(i));
}

TEST(Scheduler, CountsTheCpusTheProcessMayRunOn) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(core::available_cpus(), CPU_COUNT(&all));
  // Pinned to one CPU, as under taskset -c, a scheduler takes one thread.
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(core::available_cpus(), 1);
  EXPECT_EQ(core::Scheduler().threads(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

// The threads of this process, as the kernel lists them.
int process_threads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

TEST(Scheduler, EachWorkerKeepsToACpuOfItsOwnWithinTheMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "needs two CPUs";
  // Three CPUs of the process's (or two), as taskset would give them.
  std::vector<int> given;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  for (int c = 0; c < CPU_SETSIZE && given.size() < 3; ++c) {
    if (CPU_ISSET(c, &all)) {
      given.push_back(c);
      CPU_SET(c, &mask);
    }
  }
  const int threads = static_cast<int>(given.size());
  std::mutex m;
  std::map<pid_t, std::vector<int>> cpus_of;  // thread: the CPUs it may use
  pid_t caller = 0;
  std::vector<int> caller_after;
  auto allowed_now = [] {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> v;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &set)) v.push_back(c);
    }
    return v;
  };
  std::thread([&] {
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof mask, &mask), 0);
    caller = gettid();
    core::Scheduler s(threads,
                      [](std::function<void()> loop) { return std::thread(std::move(loop)); });
    s.for_each(600, [&](std::int64_t) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      std::lock_guard<std::mutex> lock(m);
      cpus_of[gettid()] = allowed_now();
    });
    caller_after = allowed_now();
  }).join();
  EXPECT_EQ(caller_after, given);
  std::set<int> taken;
  for (const auto& [tid, cpus] : cpus_of) {
    if (tid == caller) continue;
    ASSERT_EQ(cpus.size(), 1u) << tid;
    // Not the first, which is left to the caller.
    EXPECT_NE(std::find(given.begin() + 1, given.end(), cpus[0]), given.end()) << cpus[0];
    EXPECT_TRUE(taken.insert(cpus[0]).second) << "two workers on CPU " << cpus[0];
  }
  EXPECT_FALSE(taken.empty());
}

TEST(Scheduler, SchedulersMadeAgainAndAgainShareOnePool) {
  { core::Scheduler first(6); }
  const int before = process_threads();
  // The kernel numbers every new thread afresh: threads started per
  // scheduler would show as far more numbers than the process has threads.
  std::mutex m;
  std::set<pid_t> ran_on;
  for (int call = 0; call < 100; ++call) {
    core::Scheduler s(6);
    EXPECT_EQ(s.threads(), 6);
    s.for_each(24, [&](std::int64_t) {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      std::lock_guard<std::mutex> lock(m);
      ran_on.insert(gettid());
    });
  }
  EXPECT_GT(ran_on.size(), 1u);
  EXPECT_LE(static_cast<int>(ran_on.size()), process_threads());
  // No more threads than before (a thread an earlier test joined may
  // still have been listed then, the kernel reaps it a little later).
  EXPECT_LE(process_threads(), before);
}

TEST(Scheduler, AJobKeepsToItsThreadCount) {
  // Another caller keeps the pool's workers awake with jobs of its own, so
  // that idle workers look for jobs all the time.
  std::atomic<bool> stop{false};
  std::thread other([&] {
    const core::Scheduler wide(13);
    while (!stop) wide.for_each(13, [](std::int64_t) {});
  });
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    std::atomic<int> inside{0}, most{0};
    core::parallel_for(300, threads, [&](std::int64_t) {
      const int now = ++inside;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      --inside;
    });
    EXPECT_LE(most.load(), threads);
  }
  stop = true;
  other.join();
}

TEST(Scheduler, AJobOfOneItemRunsOnTheCallingThread) {
  core::Scheduler s(8);
  std::thread::id ran_on;
  s.for_each(1, [&](std::int64_t) { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(Scheduler, JobsFromSeveralThreadsAndJobsInsideJobsShareThePool) {
  constexpr int COUNT = 301;
  std::vector<double> serial(COUNT);
  for (int i = 0; i < COUNT; ++i) serial[i] = item(i);
  // Four callers at once, each with an ordered job whose items start jobs
  // of their own: every caller gets its own results, and none waits for
  // ever on a thread that waits on it.
  std::vector<std::thread> callers;
  std::vector<int> wrong(4, 0);
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&, c] {
      const core::Scheduler s(5);
      for (int round = 0; round < 5; ++round) {
        std::vector<double> out(COUNT, 0.0);
        s.run(
            COUNT,
            [&](int i) {
              std::vector<double> part(4, 0.0);
              core::parallel_for(4, 3, [&](std::int64_t k) { part[k] = k == 0 ? item(i) : 0.0; });
              out[i] = part[0] + part[1] + part[2] + part[3];
            },
            [&](int i) { wrong[c] += out[i] != serial[i]; });
      }
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

#if defined(__SANITIZE_THREAD__)
#define MC_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MC_TSAN_BUILD 1
#endif
#endif

TEST(Scheduler, AForkedChildComputesOnAPoolOfItsOwn) {
#ifdef MC_TSAN_BUILD
  GTEST_SKIP() << "ThreadSanitizer does not follow threads started after a fork";
#endif
  // The parent's pool is running, with its lock and its workers, when the
  // child is made: the child has none of those threads.
  core::Scheduler parent(4);
  std::vector<double> out(500);
  parent.for_each(500, [&](std::int64_t i) { out[i] = item(static_cast<int>(i)); });
  const testsupport::Ended child = testsupport::in_child([] {
    const core::Scheduler s(4);
    if (s.threads() != 4) return 1;
    std::vector<double> mine(500);
    std::mutex m;
    std::set<std::thread::id> ran_on;
    // On a loaded machine the child's new workers may start only after the
    // caller alone has done every item; so the caller's first item waits
    // for a helper to take part, for a bounded time, and a child without a
    // pool of its own still ends (with status 3).
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> helped{false};
    bool waited = false;
    s.for_each(500, [&](std::int64_t i) {
      mine[i] = item(static_cast<int>(i));
      if (std::this_thread::get_id() != caller) {
        helped = true;
      } else if (!waited) {
        waited = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!helped && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
      std::lock_guard<std::mutex> lock(m);
      ran_on.insert(std::this_thread::get_id());
    });
    for (int i = 0; i < 500; ++i) {
      if (mine[i] != item(i)) return 2;
    }
    // The work was shared: not all on the child's one thread.
    return ran_on.size() > 1 ? 0 : 3;
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0);
  // The parent's pool goes on as before.
  parent.for_each(500, [&](std::int64_t i) { out[i] = -item(static_cast<int>(i)); });
  for (int i = 0; i < 500; ++i) ASSERT_EQ(out[i], -item(i));
}

}  // namespace
