// A real program started in a folder of its own, for tests that act while
// it runs: its answers come through a pipe the test writes to as it goes,
// its console and standard error go to files the test can read at any
// time, and the test can wait for a text on the console, send a signal, and
// collect the way the program ended.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/e2e.h"

namespace testsupport {

class LiveRun {
 public:
  // Starts `exe` with `args` in `dir`; console and errors go to files in
  // `side`. `setup` runs in the child before the program (a file-size
  // limit, say).
  LiveRun(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
          const std::string& side, const std::function<void()>& setup = {})
      : out_(side + "/.live-stdout"), err_(side + "/.live-stderr") {
    int answers[2];
    if (pipe(answers) != 0) return;
    std::vector<std::string> words{exe};
    words.insert(words.end(), args.begin(), args.end());
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || dup2(answers[0], 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
          chdir(dir.c_str()) != 0) {
        _exit(120);
      }
      close(answers[1]);
      // The signals a shell leaves as they are: the test sends them.
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) signal(sig, SIG_DFL);
      if (setup) setup();
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(122);
    }
    close(answers[0]);
    to_program_ = answers[1];
  }
  ~LiveRun() {
    end_input();
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      wait_for(pid_);
    }
  }
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  bool started() const { return pid_ > 0 && to_program_ >= 0; }

  // Types `text` at the program's keyboard.
  void type(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
      const ssize_t n = write(to_program_, text.data() + at, text.size() - at);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }
  // The end of the keyboard input.
  void end_input() {
    if (to_program_ >= 0) close(to_program_);
    to_program_ = -1;
  }

  // Waits until the console holds `text` (true), or `limit` has passed.
  bool wait_for_console(const std::string& text,
                        std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (console().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  void send(int sig) const { kill(pid_, sig); }

  // Ends the keyboard input and waits for the program to end; after
  // `limit` it is killed (SIGKILL, which no program of the suite catches,
  // so the test sees it was still running).
  Ended finish(std::chrono::seconds limit = std::chrono::seconds(120)) {
    end_input();
    ended_ = true;
    return wait_within(pid_, limit);
  }

  std::string console() const { return read_file(out_); }
  std::string errors() const { return read_file(err_); }

 private:
  pid_t pid_ = -1;
  int to_program_ = -1;
  bool ended_ = false;
  std::string out_, err_;
};

}  // namespace testsupport
