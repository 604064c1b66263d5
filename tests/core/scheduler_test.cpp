// The sweep scheduler: every index once, the results and the order of the
// hand-back independent of the thread count, failures reported by their
// lowest index, and a worker that cannot start leaves the others to finish.
#include "core/scheduler.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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
  int handed = 0;
  EXPECT_THROW(s.run(
                   500,
                   [&](int) {
                     ++started;
                     ++in_flight;
                     std::this_thread::sleep_for(std::chrono::microseconds(200));
                     --in_flight;
                   },
                   [&](int i) {
                     if (i == 3) throw std::logic_error("listing full");
                     ++handed;
                   }),
               std::logic_error);
  EXPECT_EQ(handed, 3);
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

}  // namespace
