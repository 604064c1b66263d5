#include "mcvee/sweep.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "mcvee/impedance.h"

namespace mcvee {

float separation(const RadialLine& line, int i) {
  return static_cast<float>(i - 1) * line.step + line.start;
}

RVec dipole1_centre(const RadialLine& line, float R) {
  const float angle = line.phi * 0.01745329f;
  const float d = line.mode == 1 ? R * line.factor : line.lambda * R;
  return {d * std::cos(angle), d * std::sin(angle), line.height};
}

namespace {

// One separation, whole: nothing here is shared with the other threads
// except the loaded table, which is only read.
void compute_one(const RadialLine& line, int i, cplx& Z21) {
  const RVec C1 = dipole1_centre(line, separation(line, i));
  VDIMUC(C1, line.L, line.L, line.uA, line.uB, line.NM, Z21);
}

}  // namespace

int sweep_threads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

void compute_separations(const RadialLine& line, int first, int count, cplx* Z21, int threads) {
  if (count <= 0) return;
  if (threads <= 0) threads = sweep_threads();
  threads = std::min(threads, count);
  if (threads == 1) {
    for (int n = 0; n < count; ++n) compute_one(line, first + n, Z21[n]);
    return;
  }
  // The threads take the next separation not yet started until none is left.
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(threads));
  auto work = [&](int w) {
    try {
      for (int n = next++; n < count && !failed; n = next++) {
        compute_one(line, first + n, Z21[n]);
      }
    } catch (...) {
      errors[static_cast<std::size_t>(w)] = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads - 1));
  try {
    for (int w = 1; w < threads; ++w) pool.emplace_back(work, w);
  } catch (const std::system_error&) {
    // No more threads to be had: those started and this one share the rest.
  }
  work(0);
  for (std::thread& t : pool) t.join();
  for (const std::exception_ptr& err : errors) {
    if (err) std::rethrow_exception(err);
  }
}

}  // namespace mcvee
