// For calls that must not block (a FIFO or a device where a file is expected): the call runs in
// a forked child, and the test waits for its answer a bounded time, so a call that blocks fails
// the test instead of hanging it. Header-only, for Linux test programs.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "ChildAnswer.h"

namespace tn::test {

// What act answered in a child process, or nothing when it had not answered within seconds (the
// child is then killed). Files act changes are the parent's to check afterwards.
inline std::optional<std::string> AnswerWithin(int seconds,
                                               const std::function<std::string()>& act) {
  int out[2];
  if (::pipe(out) != 0) return std::string("no pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    SendAnswer(out[1], AnswerOf(act));
    ::_exit(0);
  }
  ::close(out[1]);
  std::string answer;
  bool done = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n > 0)
      answer.append(buffer, static_cast<std::size_t>(n));
    else
      done = true;  // the child closed its end: it has answered
  }
  ::close(out[0]);
  if (!done) ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  if (!done) return std::nullopt;
  return answer;
}

}  // namespace tn::test
