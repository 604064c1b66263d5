#include "cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "cli/options.h"

namespace cli {

namespace {

void write_all(int fd, const std::string& s) {
  std::size_t at = 0;
  while (at < s.size()) {
    const ssize_t n = ::write(fd, s.data() + at, s.size() - at);
    if (n <= 0) return;  // a terminal that cannot be written to shows nothing
    at += static_cast<std::size_t>(n);
  }
}

// Columns of the terminal, so that the line never wraps (a wrapped line
// could not be taken back with a carriage return).
std::size_t columns(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) return ws.ws_col - 1u;
  return 79;
}

}  // namespace

Progress::Progress(std::string what, int total, const ProgressTiming& timing)
    : what_(std::move(what)), total_(total), timing_(timing) {
  if (options().quiet || !::isatty(timing_.fd)) return;
  try {
    thread_ = std::thread([this] { ticker(); });
  } catch (const std::system_error&) {
    // No thread to spare: the work goes on without a progress line.
  }
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
  if (drawn_ > 0) {
    std::string blank(drawn_ + 2, ' ');
    blank.front() = blank.back() = '\r';
    write_all(timing_.fd, blank);
  }
}

std::string Progress::text() const {
  std::string t;
  if (!options().program.empty()) t.append(options().program).append(": ");
  t.append(what_);
  if (total_ > 0) {
    const int done = done_.load(std::memory_order_relaxed);
    t.append(" ").append(std::to_string(done)).append(" of ").append(std::to_string(total_));
    t.append(" (").append(std::to_string(static_cast<long long>(done) * 100 / total_)).append("%)");
  } else {
    const auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
    t.append(", ").append(std::to_string(s.count())).append(" s");
  }
  return t;
}

void Progress::draw() {
  std::string t = text();
  t.resize(std::min(t.size(), columns(timing_.fd)));
  // Blanks over what is left of a longer line before; the line ends with a
  // carriage return, so console rows written meanwhile start at column 1.
  std::string line(1, '\r');
  line.append(t);
  if (drawn_ > t.size()) line.append(drawn_ - t.size(), ' ');
  line.push_back('\r');
  drawn_ = std::max(drawn_, t.size());
  write_all(timing_.fd, line);
}

void Progress::ticker() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stop_.wait_for(lock, timing_.delay, [this] { return stopping_; })) return;
  for (;;) {
    draw();
    if (stop_.wait_for(lock, timing_.period, [this] { return stopping_; })) return;
  }
}

}  // namespace cli
