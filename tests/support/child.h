// Running code or a program in a child process, for tests that change what a
// process may do (a file-size limit, an ignored signal, another user) or
// give it a console pipe that closes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/e2e.h"

namespace testsupport {

// How a child process ended: its exit status, or the signal that ended it.
struct Ended {
  bool exited = false;
  int status = -1;
  int signal = 0;
};

// The end a wait status tells of.
inline Ended ended_of(int st) {
  Ended e;
  if (WIFEXITED(st)) {
    e.exited = true;
    e.status = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    e.signal = WTERMSIG(st);
  }
  return e;
}

inline Ended wait_for(pid_t pid) {
  int st = 0;
  if (pid < 0 || waitpid(pid, &st, 0) != pid) return Ended{};
  return ended_of(st);
}

// The same, for at most `limit`: a child still running then is killed
// (SIGKILL, which it shows as its end) and `timed_out` set.
inline Ended wait_within(pid_t pid, std::chrono::milliseconds limit, bool* timed_out = nullptr) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int st = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (timed_out) *timed_out = done == 0;
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
  }
  return done < 0 ? Ended{} : ended_of(st);
}

// Runs `body` in a child process, whose exit status is what body returns
// (99 if it throws).
inline Ended in_child(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int rc = 99;
    try {
      rc = body();
    } catch (...) {
    }
    std::fflush(nullptr);
    _exit(rc);
  }
  return wait_for(pid);
}

// Runs `exe` in the folder `dir` as run() does, its standard input `input`
// and its standard output and error kept in the folder `side` (dir itself
// may be read-only), after `setup` has run in the child.
inline RunResult run_with(const std::string& exe, const std::string& dir, const std::string& side,
                          const std::string& input, const std::function<void()>& setup,
                          Ended* ended = nullptr) {
  write_file(side + "/.stdin", input);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open((side + "/.stdin").c_str(), O_RDONLY);
    const int out = open((side + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((side + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(120);
    }
    if (setup) setup();
    if (chdir(dir.c_str()) != 0) _exit(121);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(122);
  }
  const Ended e = wait_for(pid);
  if (ended) *ended = e;
  RunResult r;
  r.status = e.exited ? e.status : -1;
  r.out = read_file(side + "/.stdout");
  r.err = read_file(side + "/.stderr");
  return r;
}

}  // namespace testsupport
